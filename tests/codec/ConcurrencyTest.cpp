// Every export but GetMachineId, from eight threads at once: results must match the single-threaded ones.
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace codectest;

TEST(Concurrency, ExportsShareNoWritableState) {
    // The reference results are computed once on this thread before any worker starts, and every
    // worker compares against them.
    const std::string doc = "# Shared\n\nSome *text* with a [link](http://example.org) and more.\n";
    const std::string html = [&] {
        Allocated h(GetHTMLFromMarkdownString(doc.c_str()));
        return std::string(h.get());
    }();
    const std::string encoded = encodeContent(doc, "pw", true, true);
    const std::string titleKey = [&] {
        ResultBuffer b;
        GetTitleEx("Shared", "pw", b.data);
        return b.text();
    }();

    std::atomic<int> failures{0};
    // Eight threads run forty rounds each, each round with its own ResultBuffer, so a mismatch can
    // only come from state the exports share.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                ResultBuffer b;
                GetBase64Uuid("abc", b.data);
                // Each comparison adds a bool, so every mismatch counts 1 and the counter stays 0
                // while all results agree.
                failures += b.text() != "kAFQmDzST7DWlj99KOF_cg";
                CreatePasswordMask("pw", b.data);
                failures += CheckPasswordWithMask("pw", b.data) != 1;
                GetRecordMd5("d", "a", "p", b.data);
                failures += b.text().size() != 22;
                // Mask and key are random, so only their lengths are checked: 43 characters is the
                // unpadded form of 32 bytes.
                CreateClientRecordKeyMask(b.data);
                ResultBuffer key;
                GetClientRecordKeyFromMask(b.data, key.data);
                failures += key.text().size() != 43;
                GetTitleFromDoc(doc.c_str(), b.data);
                failures += b.text() != "Shared";
                GetTitleEx("Shared", "pw", b.data);
                failures += b.text() != titleKey;
                // GetUrlEx is only exercised here, and the next call overwrites its output
                // unchecked.
                GetUrlEx("http://example.org/x", "pw", b.data);
                EncodeRecordTitle("Shared", "pw", 1, b.data);
                failures += b.text().size() != 12;
                CreateBase64Uuid(b.data);
                failures += b.text().size() != 22;
                failures += encodeContent(doc, "pw", true, true) != encoded;
                // Decoding the text encoded on the main thread must give back the original
                // document.
                failures += encodeContent(encoded, "pw", false, true) != doc;
                Allocated h(GetHTMLFromMarkdownString(doc.c_str()));
                failures += !h || html != h.get();
            }
        });
    // Joining every thread before reading the counter makes all increments visible to the final
    // check.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}
