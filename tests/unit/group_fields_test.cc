/*
 * Checks the copying of text into and out of the fixed-size character arrays of GroupInfo.
 * WriteField has to cut, terminate and clear; ReadField has to stop at a terminator or at the
 * array's end, whichever comes first. The tests fill records with non-zero bytes or earlier text
 * first, so that a byte left unwritten or wrongly written shows.
 */
#include "model/group_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qirra/wk.h"

namespace zandrik {
namespace {

struct Case {
  std::size_t length;  // of a text of 'n's
  std::size_t stored;
};

class NameFieldTest : public ::testing::TestWithParam<Case> {};

TEST_P(NameFieldTest, CutToSizeLessOneAndTerminated) {
  GroupInfo record;
  // With 0x5A in every byte, a missing terminator cannot pass by luck, and a write outside the
  // name changes a neighbouring field.
  std::memset(&record, 0x5A, sizeof record);
  WriteField(record.name, std::string(GetParam().length, 'n'));
  EXPECT_EQ(ReadField(record.name), std::string(GetParam().stored, 'n'));
  // This holds for short texts too: after an empty one, the last byte must have changed from 0x5A
  // to 0.
  EXPECT_EQ(record.name[sizeof record.name - 1], '\0');
  // Nothing beyond the field is touched.
  EXPECT_EQ(record.reservedHead[3], 0x5A);
  EXPECT_EQ(record.code[0], 0x5A);
}

// The name array has 65 bytes, so 64 is the longest text kept whole and 65 the first to be cut.
INSTANTIATE_TEST_SUITE_P(Lengths, NameFieldTest,
                         ::testing::Values(Case{0, 0}, Case{1, 1}, Case{63, 63}, Case{64, 64},
                                           Case{65, 64}, Case{200, 64}));

TEST(GroupFieldsTest, EveryTextFieldKeepsItsSizeLessOne) {
  GroupInfo record;
  std::string longText(300, 'k');
  WriteField(record.code, longText);
  WriteField(record.workflowId, longText);
  WriteField(record.address, longText);
  WriteField(record.extraText1, longText);
  WriteField(record.extraText2, longText);
  EXPECT_EQ(ReadField(record.code).size(), 40u);
  EXPECT_EQ(ReadField(record.workflowId).size(), 40u);
  EXPECT_EQ(ReadField(record.address).size(), 20u);
  EXPECT_EQ(ReadField(record.extraText1).size(), 128u);
  EXPECT_EQ(ReadField(record.extraText2).size(), 128u);
}

TEST(GroupFieldsTest, DoubleByteCharacterMayBeCutInTwo) {
  GroupInfo record;
  // The address keeps 20 bytes. The 19 letters leave room for 0xCA alone, and 0xD0 is dropped: the
  // cut counts bytes, not characters.
  std::string text(19, 'a');
  text += "\xCA\xD0";  // the 20th and 21st bytes
  WriteField(record.address, text);
  EXPECT_EQ(ReadField(record.address), std::string(19, 'a') + "\xCA");
}

TEST(GroupFieldsTest, ShorterTextClearsWhatAnEarlierOneLeft) {
  GroupInfo record;
  WriteField(record.name, "a long earlier name");
  WriteField(record.name, "short");
  EXPECT_EQ(ReadField(record.name), "short");
  // "short" and its terminator fill bytes 0 to 5. Bytes 6 and 10 held the earlier name, so they
  // are zero only if the rest of the field is cleared.
  EXPECT_EQ(record.name[6], '\0');
  EXPECT_EQ(record.name[10], '\0');
}

TEST(GroupFieldsTest, ReadingStopsAtTheFieldsEnd) {
  GroupInfo record;
  std::memset(&record, 'z', sizeof record);  // no terminator anywhere
  // Without a terminator the whole array is returned, 41 and 65 bytes: one more than WriteField
  // would store, and nothing of the next field.
  EXPECT_EQ(ReadField(record.workflowId), std::string(41, 'z'));
  EXPECT_EQ(ReadField(record.name), std::string(65, 'z'));
}

}  // namespace
}  // namespace zandrik
