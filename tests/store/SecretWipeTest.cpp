// Secrets that are wiped when they go: a wipe overwrites only storage that no other holder shares, so a copy
// kept elsewhere (a box's text, a copy of the secret) stays whole, and a secret's copies never share storage.
#include "text/SecretBytes.h"
#include "text/SecretText.h"

#include <gtest/gtest.h>

namespace {

QString allocated(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

TEST(SecretWipe, SharedStorageIsLetGoAndTheOtherHolderKeepsItsText) {
    const QString box = allocated("harbour-7");
    QString held = box;
    mirrel::SecretText::wipe(held);
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(box, QStringLiteral("harbour-7"));

    const QByteArray sent = QByteArray("harbour-7");
    QByteArray copy = sent;
    mirrel::SecretBytes::wipe(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(sent, QByteArray("harbour-7"));

    // Taken over from an array another holder shares, the secret gets storage of its own.
    QByteArray shared = sent;
    {
        mirrel::SecretBytes secret(std::move(shared));
        EXPECT_EQ(secret.view(), QByteArrayView("harbour-7"));
    }
    EXPECT_EQ(sent, QByteArray("harbour-7"));
}

TEST(SecretWipe, ACopyOfASecretOutlivesTheWipeOfTheOriginal) {
    mirrel::SecretText text(u"lantern");
    const mirrel::SecretText textCopy = text;
    mirrel::SecretText textAssigned;
    textAssigned = text;
    text.clear();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(textCopy.view(), u"lantern");
    EXPECT_EQ(textAssigned.view(), u"lantern");

    mirrel::SecretBytes bytes = mirrel::SecretBytes::utf8(u"lantern\u00e9");
    const mirrel::SecretBytes bytesCopy = bytes;
    bytes.clear();
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(bytesCopy.view(), QByteArrayView("lantern\xc3\xa9"));
    EXPECT_EQ(bytesCopy.data()[bytesCopy.size()], '\0');
}
