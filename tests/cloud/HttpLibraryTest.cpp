// The HTTP library loaded at the first request: a library that cannot be loaded fails the call through the
// client's usual error path, naming the library, and a later call loads it. Its own program, since a library
// once loaded stays for the life of the process.
#include "CloudTestSupport.h"

#include "CurlLibrary.h"

TEST_F(CloudTest, AMissingHttpLibraryFailsTheCallWithItsNameAndALaterCallLoadsIt) {
    bindToNotebook();
    const std::string built = mirrel::curlLibraryFile();
    mirrel::setCurlLibraryFile("libmirrel-missing-http.so.4");
    QString msg;
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SHOW_ERROR);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("REST request failed: "))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("libmirrel-missing-http.so.4"))) << msg.toStdString();

    // The same client, once the library is there.
    mirrel::setCurlLibraryFile(built);
    EXPECT_EQ(net->GetNotebooks(msg), MRR_SUCCESS) << msg.toStdString();
    EXPECT_EQ(net->ClientDataSetNotebooks().recordCount(), 1);
}
