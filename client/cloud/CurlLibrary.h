// libcurl as the transport uses it: a table of the functions called, filled from the library loaded at the first
// request instead of at the program's start, so that a start that makes no request maps none of libcurl's many
// libraries. The program is built against libcurl's headers and names the library by the soname of the one it
// was built with. A library that cannot be loaded fails the request that needed it, with the library's name,
// and the next request tries again; a loaded library stays for the life of the process.
#pragma once

#include <curl/curl.h>

#include <string>

namespace mirrel {

struct CurlLibrary {
    decltype(&::curl_global_init_mem) global_init_mem;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library, loaded on the first call from any thread. Throws NetError ("REST request failed: ..." naming the
// library, dlerror's text as the detail) when it cannot be loaded or lacks a function of the table.
const CurlLibrary& curlLibrary();

// The file the next load tries, the build's soname unless a test named another (a missing library, to see the
// failure); a library already loaded stays.
std::string curlLibraryFile();
void setCurlLibraryFile(std::string file);

} // namespace mirrel
