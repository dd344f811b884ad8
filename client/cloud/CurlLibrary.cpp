// The loading of libcurl and the filling of its table.
#include "CurlLibrary.h"

#include "NetError.h"
#include "text/UserText.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace mirrel {

namespace {

// Serializes changes to the library file name and the slow path of the first load, so two threads
// cannot both call dlopen and fill the table at once.
std::mutex& loadMutex() {
    static std::mutex mutex;
    return mutex;
}

// Starts as the build's soname, and is read or replaced only under loadMutex.
std::string& libraryFile() {
    static std::string file = MIRREL_CURL_SONAME;
    return file;
}

// Stays null until a load has resolved every function, so callers on the fast path never see a
// partly filled table.
std::atomic<const CurlLibrary*> loadedLibrary{nullptr};

// The detail is left empty when dlerror gave no text.
NetError loadFailed(const std::string& file, const char* detail) {
    return NetError(userText("REST request failed: %1", {userText("the HTTP library %1 could not be loaded", {file})}),
                    detail ? std::string(detail) : std::string());
}

} // namespace

std::string curlLibraryFile() {
    std::lock_guard lock(loadMutex());
    return libraryFile();
}

void setCurlLibraryFile(std::string file) {
    std::lock_guard lock(loadMutex());
    libraryFile() = std::move(file);
}

const CurlLibrary& curlLibrary() {
    // Fast path: the acquire load pairs with the release store below, so the table's pointers are
    // visible without taking the lock.
    if (const CurlLibrary* loaded = loadedLibrary.load(std::memory_order_acquire))
        return *loaded;
    std::lock_guard lock(loadMutex());
    // Checked again under the lock: another thread may have finished the load while this one
    // waited; the mutex already orders that store, so relaxed suffices.
    if (const CurlLibrary* loaded = loadedLibrary.load(std::memory_order_relaxed))
        return *loaded;
    const std::string& file = libraryFile();
    // Never closed: libcurl keeps global state and threads of its own (the resolver's) once it has been used.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Nothing is stored on failure, so the next call tries dlopen again.
    if (handle == nullptr)
        throw loadFailed(file, ::dlerror());
    static CurlLibrary table;
    bool complete = true;
    // Casts each symbol to its slot's own pointer type; one missing symbol clears complete, and
    // the remaining symbols are still looked up.
    const auto resolve = [&](auto& slot, const char* name) {
        void* symbol = ::dlsym(handle, name);
        complete = complete && symbol != nullptr;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    resolve(table.global_init_mem, "curl_global_init_mem");
    resolve(table.easy_init, "curl_easy_init");
    resolve(table.easy_cleanup, "curl_easy_cleanup");
    resolve(table.easy_reset, "curl_easy_reset");
    resolve(table.easy_setopt, "curl_easy_setopt");
    resolve(table.easy_getinfo, "curl_easy_getinfo");
    resolve(table.easy_strerror, "curl_easy_strerror");
    resolve(table.multi_init, "curl_multi_init");
    resolve(table.multi_cleanup, "curl_multi_cleanup");
    resolve(table.multi_add_handle, "curl_multi_add_handle");
    resolve(table.multi_remove_handle, "curl_multi_remove_handle");
    resolve(table.multi_perform, "curl_multi_perform");
    resolve(table.multi_poll, "curl_multi_poll");
    resolve(table.multi_wakeup, "curl_multi_wakeup");
    resolve(table.multi_info_read, "curl_multi_info_read");
    resolve(table.multi_strerror, "curl_multi_strerror");
    resolve(table.url, "curl_url");
    resolve(table.url_set, "curl_url_set");
    resolve(table.url_get, "curl_url_get");
    resolve(table.url_cleanup, "curl_url_cleanup");
    resolve(table.free, "curl_free");
    resolve(table.slist_append, "curl_slist_append");
    resolve(table.slist_free_all, "curl_slist_free_all");
    if (!complete) {
        // An older libcurl under the same soname: it is of no use, and the next request may find a newer one.
        ::dlclose(handle);
        throw loadFailed(file, "a function the transport uses is missing");
    }
    // Published only after every slot is filled.
    loadedLibrary.store(&table, std::memory_order_release);
    return table;
}

} // namespace mirrel
