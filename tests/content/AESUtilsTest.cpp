/*
 * Pins down the text envelope of AESUtils: encryption gives one line of Base64 over whole 16-byte
 * blocks, and decryption gives back the text or raises. Key and vector texts are first brought to
 * 32 and 16 bytes, by padding with spaces or cutting, and the tests compare envelopes to show
 * which texts count as equal. The environment test alters process-wide state and removes its
 * variables again; the others only call static functions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "content/AESUtils.h"
#include "content/Base64.h"
#include "content/GameConfig.h"

using VorniskTools::AESUtils;

namespace {

// Taken from the constant and not from aesKey(), so an environment override cannot change the key
// these tests use.
const std::string kKey = GameConfig::kDefaultAesKey;

TEST(AESUtilsTest, RoundTripGivesBackTheText) {
  const std::string texts[] = {
      "",
      "[]",
      "[[1250,\"\",4,5,\"\",120,\"\"]]",
      "Überschall — 日本語の歌 🎵 ñandú",
      std::string(16, 'x'),           // exactly one block: a whole padding block follows
      std::string(5000, 'q') + "終",  // more than one decrypt chunk
  };
  for (const std::string& text : texts) {
    // Neither call names a vector, so both sides have to fall back on the same default.
    const std::string envelope = AESUtils::AESEncrypt(text, kKey);
    EXPECT_EQ(AESUtils::AESDecrypt(envelope, kKey), text) << text.substr(0, 40);
  }
}

TEST(AESUtilsTest, EnvelopeIsOneLineOfPaddedBase64OfWholeBlocks) {
  const std::string envelope = AESUtils::AESEncrypt("Überschall", kKey);
  EXPECT_EQ(envelope.find('\n'), std::string::npos);
  // Padded Base64 comes in groups of four characters; the 16 bytes here take six groups, 24
  // characters.
  EXPECT_EQ(envelope.size() % 4, 0u);
  // "Überschall" is 11 bytes in UTF-8: one block of ciphertext.
  EXPECT_EQ(VorniskTools::Base64::Decode(envelope).size(), 16u);
}

TEST(AESUtilsTest, ShortKeyTextEqualsItsSpacePaddedForm) {
  const std::string shortKey = "abc";
  const std::string padded = shortKey + std::string(29, ' ');
  EXPECT_EQ(AESUtils::KeyBytes(shortKey), padded);
  EXPECT_EQ(AESUtils::AESEncrypt("text", shortKey), AESUtils::AESEncrypt("text", padded));
  // Encrypted under the short text and decrypted under the padded one, so both directions must
  // derive the same key.
  EXPECT_EQ(AESUtils::AESDecrypt(AESUtils::AESEncrypt("text", shortKey), padded), "text");
  // A longer key text keeps its first 32 bytes; a different key gives a different envelope.
  EXPECT_EQ(AESUtils::AESEncrypt("text", kKey + "tail"), AESUtils::AESEncrypt("text", kKey));
  EXPECT_NE(AESUtils::AESEncrypt("text", shortKey), AESUtils::AESEncrypt("text", kKey));
  // The vector text is padded the same way, to 16 characters.
  EXPECT_EQ(AESUtils::VectorBytes("iv"), "iv" + std::string(14, ' '));
  EXPECT_EQ(AESUtils::AESEncrypt("text", kKey, "iv"),
            AESUtils::AESEncrypt("text", kKey, "iv" + std::string(14, ' ')));
}

TEST(AESUtilsTest, NonAsciiKeyTextIsPaddedByCharactersThenCutToBytes) {
  // "é" is one character of two bytes: 30 characters are 31 bytes, padded with two spaces to 32
  // characters (33 bytes) and cut to 32 bytes.
  const std::string thirty = "é" + std::string(29, 'k');
  EXPECT_EQ(AESUtils::KeyBytes(thirty), thirty + " ");
  // 31 characters are already 32 bytes. The one space added to reach 32 characters makes 33 bytes,
  // and the cut takes it off again.
  const std::string thirtyOne = "é" + std::string(30, 'k');
  EXPECT_EQ(AESUtils::KeyBytes(thirtyOne), thirtyOne);
}

TEST(AESUtilsTest, DamagedEnvelopesRaiseAndNeverGivePartialText) {
  // 100 bytes pad to 112, which is 152 Base64 characters. Dropping the last four leaves 111 bytes
  // and halving leaves 57, neither a whole number of blocks, so valid Base64 alone is not enough.
  const std::string envelope = AESUtils::AESEncrypt(std::string(100, 'z'), kKey);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"cut by one character", envelope.substr(0, envelope.size() - 1)},
      {"cut by a whole Base64 quantum", envelope.substr(0, envelope.size() - 4)},
      {"cut to half", envelope.substr(0, envelope.size() / 2)},
      {"not Base64 at all", "this is not base64!"},
      {"Base64 alphabet broken", "@@@@" + envelope.substr(4)},
      {"empty text", ""},
      {"padding inside", envelope.substr(0, 4) + "==" + envelope.substr(6)},
  };
  for (const Case& c : cases) {
    EXPECT_ANY_THROW(AESUtils::AESDecrypt(c.text, kKey)) << c.what;
  }
  // The loop accepts any exception; here the kinds are fixed: malformed Base64 is an invalid
  // argument, a failed decryption a runtime error.
  EXPECT_THROW(AESUtils::AESDecrypt("!!!!", kKey), std::invalid_argument);
  // The wrong key fails on the padding check rather than yielding garbage.
  EXPECT_THROW(AESUtils::AESDecrypt(envelope, "another key"), std::runtime_error);
}

TEST(AESUtilsTest, TrailingLineBreakOfAnEditedFileIsIgnored) {
  const std::string envelope = AESUtils::AESEncrypt("[1,2]", kKey);
  EXPECT_EQ(AESUtils::AESDecrypt(envelope + "\n", kKey), "[1,2]");
  EXPECT_EQ(AESUtils::AESDecrypt(envelope + "\r\n", kKey), "[1,2]");
}

TEST(AESUtilsTest, InvalidUtf8BecomesReplacementCharacter) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the
  // letter b is one.
  EXPECT_EQ(AESUtils::DecodeUtf8("a\xFF"
                                 "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(AESUtils::DecodeUtf8("\xC3"), "\xEF\xBF\xBD");                       // cut sequence
  // Only the first character is compared, which leaves open how many replacements the three bytes
  // produce.
  EXPECT_EQ(AESUtils::DecodeUtf8("\xED\xA0\x80").substr(0, 3), "\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(AESUtils::DecodeUtf8("ü日🎵"), "ü日🎵");
}

TEST(AESUtilsTest, EnvironmentOverridesKeyAndVector) {
  const std::string plain = "[\"secret\"]";
  // Made before the variables are set, as the envelope under the built-in key and vector to
  // compare with.
  const std::string builtIn = AESUtils::AESEncrypt(plain, GameConfig::aesKey());
  ASSERT_EQ(setenv(GameConfig::kAesKeyEnvironmentVariable, "0123456789abcdef0123456789abcdef", 1), 0);
  ASSERT_EQ(setenv(AESUtils::kVectorEnvironmentVariable, "fedcba9876543210", 1), 0);
  EXPECT_EQ(GameConfig::aesKey(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(AESUtils::DefaultVector(), "fedcba9876543210");
  const std::string overridden = AESUtils::AESEncrypt(plain, GameConfig::aesKey());
  // Removed before the remaining checks, because the environment belongs to the whole process and
  // later tests expect the built-in values.
  unsetenv(GameConfig::kAesKeyEnvironmentVariable);
  unsetenv(AESUtils::kVectorEnvironmentVariable);
  EXPECT_NE(overridden, builtIn);
  // Key and vector are spelled out since the overrides are gone by now; it proves that both were
  // really used for the encryption.
  EXPECT_EQ(AESUtils::AESDecrypt(overridden, "0123456789abcdef0123456789abcdef", "fedcba9876543210"), plain);
  EXPECT_EQ(GameConfig::aesKey(), GameConfig::kDefaultAesKey);
}

}  // namespace
