/*
 * Checks a signed 96-bit integer made of three 32-bit words against fixed tables of expected
 * results. Most tests build operands from words, apply one operation and compare the result word
 * by word, so carries and borrows between words are visible in a failure. The tables concentrate
 * on the edges: wrap-around at both ends of the range, division by zero, shifts by the full width,
 * and bit positions outside the number. Decimal text and the archive form are checked last,
 * including a load from data that is too short. The tests share only constants and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Int96.h"

// Every expected value below was computed with Python's arbitrary-precision
// integers (Debian's /usr/bin/python3): values reduced modulo 2^96 and split
// into words; quotients truncated toward zero, remainders of the magnitudes.

namespace {

// A value as three words, most significant first, in two's complement: -2 is {0xffffffff,
// 0xffffffff, 0xfffffffe}.
struct Words {
  uint32_t high, middle, low;
};

CInt96 Of(const Words& w) { return CInt96::FromWords(w.high, w.middle, w.low); }

// Compares the words through their accessors rather than operator==, so a failure names the word
// that differs and does not depend on the comparison under test elsewhere.
void ExpectWords(const CInt96& v, const Words& w) {
  EXPECT_EQ(v.High(), w.high);
  EXPECT_EQ(v.Middle(), w.middle);
  EXPECT_EQ(v.Low(), w.low);
}

// The lowest value, -2^95, with only the sign bit set. It has no positive counterpart in 96 bits,
// which makes it the edge case for negation, division and text.
const CInt96 kMin = CInt96::FromWords(0x80000000, 0, 0);
// The highest value, 2^95 - 1; adding 1 gives kMin.
const CInt96 kMax = CInt96::FromWords(0x7fffffff, 0xffffffff, 0xffffffff);

}  // namespace

TEST(Int96, ConstructionExtendsBySignOnlyForSignedSources) {
  ExpectWords(CInt96(int32_t{-1}), {0xffffffff, 0xffffffff, 0xffffffff});
  // The top bit of the source is set, but the source is unsigned, so the upper words must stay
  // zero; extending by sign would turn 4294967295 into -1. The uint64_t case below checks the same
  // for the high word.
  ExpectWords(CInt96(uint32_t{4294967295u}), {0, 0, 0xffffffff});
  ExpectWords(CInt96(int64_t{-2}), {0xffffffff, 0xffffffff, 0xfffffffe});
  ExpectWords(CInt96(uint64_t{0xfedcba9876543210u}), {0, 0xfedcba98, 0x76543210});
  CInt96 v(int64_t{-1});
  // Replaces the low 32 bits and leaves the other words alone, so the ones that came from
  // extending -1 remain above the 7.
  v.SetLowWord(7);
  ExpectWords(v, {0xffffffff, 0xffffffff, 7});
}

TEST(Int96, ArithmeticWrapsModulo2To96) {
  struct Case {
    const char* op;
    Words a, b, want;
  };
  // Division truncates toward zero, but the remainder is that of the magnitudes and so is not
  // negative: -7 / 2 is -3 and -7 % 2 is 1, where built-in integers give -1. Hence quotient *
  // divisor + remainder need not restore the dividend: -3 * 2 + 1 is -5. Dividing by zero yields 0
  // for both results. The lowest value divided by -1 wraps back to itself. Products keep the low
  // 96 bits: (2^95 - 1) squared is 2^190 - 2^96 + 1, which leaves 1.
  const Case cases[] = {
    {"+", {0x7fffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000001}, {0x80000000, 0x00000000, 0x00000000}},  // 39614081257132168796771975167 + 1 = -39614081257132168796771975168
    {"+", {0xffffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000001}, {0x00000000, 0x00000000, 0x00000000}},  // -1 + 1 = 0
    {"+", {0x00000000, 0x00000000, 0xffffffff}, {0x00000000, 0x00000000, 0x00000001}, {0x00000000, 0x00000001, 0x00000000}},  // 4294967295 + 1 = 4294967296
    {"+", {0x00000042, 0xed123b0b, 0xd8203a14}, {0xffffffbd, 0x12edc4f4, 0x27dfc5ec}, {0x00000000, 0x00000000, 0x00000000}},  // 1234567890123456789012 + -1234567890123456789012 = 0
    {"-", {0x80000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000001}, {0x7fffffff, 0xffffffff, 0xffffffff}},  // -39614081257132168796771975168 - 1 = 39614081257132168796771975167
    {"-", {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000001}, {0xffffffff, 0xffffffff, 0xffffffff}},  // 0 - 1 = -1
    {"-", {0x00000001, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000001}, {0x00000000, 0xffffffff, 0xffffffff}},  // 18446744073709551616 - 1 = 18446744073709551615
    {"*", {0x00000000, 0x00000001, 0x00000000}, {0x00000000, 0x00000001, 0x00000000}, {0x00000001, 0x00000000, 0x00000000}},  // 4294967296 * 4294967296 = 18446744073709551616
    {"*", {0xffffffff, 0xffffffff, 0xfffffffd}, {0x00000000, 0x00000000, 0x00000005}, {0xffffffff, 0xffffffff, 0xfffffff1}},  // -3 * 5 = -15
    {"*", {0xffffffff, 0xffffffff, 0xfffffffd}, {0xffffffff, 0xffffffff, 0xfffffffb}, {0x00000000, 0x00000000, 0x0000000f}},  // -3 * -5 = 15
    {"*", {0x7fffffff, 0xffffffff, 0xffffffff}, {0x7fffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000001}},  // 39614081257132168796771975167 * 39614081257132168796771975167 = 1
    {"*", {0x80000000, 0x00000000, 0x00000000}, {0xffffffff, 0xffffffff, 0xffffffff}, {0x80000000, 0x00000000, 0x00000000}},  // -39614081257132168796771975168 * -1 = -39614081257132168796771975168
    {"*", {0x00000042, 0xed123b0b, 0xd8203a14}, {0x00000000, 0x00000000, 0x000f4243}, {0x03fd36b4, 0x34b02bb5, 0x46945b3c}},  // 1234567890123456789012 * 1000003 = 1234571593827127159382367036
    {"*", {0xffffffbd, 0x12edc4f4, 0x27dfc5ec}, {0x00000000, 0x00000000, 0x00000007}, {0xfffffe2b, 0x848062ad, 0x171e6974}},  // -1234567890123456789012 * 7 = -8641975230864197523084
    {"/", {0xffffffff, 0xffffffff, 0xfffffff9}, {0x00000000, 0x00000000, 0x00000002}, {0xffffffff, 0xffffffff, 0xfffffffd}},  // -7 / 2 = -3
    {"%", {0xffffffff, 0xffffffff, 0xfffffff9}, {0x00000000, 0x00000000, 0x00000002}, {0x00000000, 0x00000000, 0x00000001}},  // -7 % 2 = 1
    {"/", {0x00000000, 0x00000000, 0x00000007}, {0xffffffff, 0xffffffff, 0xfffffffe}, {0xffffffff, 0xffffffff, 0xfffffffd}},  // 7 / -2 = -3
    {"%", {0x00000000, 0x00000000, 0x00000007}, {0xffffffff, 0xffffffff, 0xfffffffe}, {0x00000000, 0x00000000, 0x00000001}},  // 7 % -2 = 1
    {"/", {0xffffffff, 0xffffffff, 0xfffffff9}, {0xffffffff, 0xffffffff, 0xfffffffe}, {0x00000000, 0x00000000, 0x00000003}},  // -7 / -2 = 3
    {"%", {0xffffffff, 0xffffffff, 0xfffffff9}, {0xffffffff, 0xffffffff, 0xfffffffe}, {0x00000000, 0x00000000, 0x00000001}},  // -7 % -2 = 1
    {"/", {0x80000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x0000000a}, {0xf3333333, 0x33333333, 0x33333334}},  // -39614081257132168796771975168 / 10 = -3961408125713216879677197516
    {"%", {0x80000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x0000000a}, {0x00000000, 0x00000000, 0x00000008}},  // -39614081257132168796771975168 % 10 = 8
    {"/", {0x7fffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000003}, {0x2aaaaaaa, 0xaaaaaaaa, 0xaaaaaaaa}},  // 39614081257132168796771975167 / 3 = 13204693752377389598923991722
    {"%", {0x7fffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000003}, {0x00000000, 0x00000000, 0x00000001}},  // 39614081257132168796771975167 % 3 = 1
    {"/", {0x00000042, 0xed123b0b, 0xd8203a14}, {0xffffffff, 0xffffffff, 0xfff0bdbd}, {0xffffffff, 0xfffb9d2b, 0xa037224f}},  // 1234567890123456789012 / -1000003 = -1234564186430897
    {"%", {0x00000042, 0xed123b0b, 0xd8203a14}, {0xffffffff, 0xffffffff, 0xfff0bdbd}, {0x00000000, 0x00000000, 0x000792c1}},  // 1234567890123456789012 % -1000003 = 496321
    {"/", {0x80000000, 0x00000000, 0x00000000}, {0xffffffff, 0xffffffff, 0xffffffff}, {0x80000000, 0x00000000, 0x00000000}},  // -39614081257132168796771975168 / -1 = -39614081257132168796771975168
    {"%", {0x80000000, 0x00000000, 0x00000000}, {0xffffffff, 0xffffffff, 0xffffffff}, {0x00000000, 0x00000000, 0x00000000}},  // -39614081257132168796771975168 % -1 = 0
    {"/", {0x00000000, 0x00000000, 0x00000005}, {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000000}},  // 5 / 0 = 0
    {"%", {0x00000000, 0x00000000, 0x00000005}, {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000000}},  // 5 % 0 = 0
    {"/", {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000003}, {0x00000000, 0x00000000, 0x00000000}},  // 0 / 3 = 0
    {"%", {0x00000000, 0x00000000, 0x00000000}, {0x00000000, 0x00000000, 0x00000003}, {0x00000000, 0x00000000, 0x00000000}},  // 0 % 3 = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const CInt96 a = Of(c.a), b = Of(c.b);
    // Copied into a std::string so that == compares text; on two char pointers it would compare
    // addresses.
    const std::string op = c.op;
    // The last branch takes whatever is not matched before it, so a new operator in the table
    // needs its own test here or it is run as %.
    const CInt96 got = op == "+" ? a + b : op == "-" ? a - b : op == "*" ? a * b : op == "/" ? a / b : a % b;
    ExpectWords(got, c.want);
  }
}

TEST(Int96, CompoundAndStepOperatorsAgreeWithTheirPlainForms) {
  CInt96 v = kMax;
  ++v;
  EXPECT_EQ(v, kMin);
  --v;
  EXPECT_EQ(v, kMax);
  // The postfix form returns the value from before the step, while v itself has already wrapped to
  // kMin on the next line.
  EXPECT_EQ(v++, kMax);
  EXPECT_EQ(v, kMin);
  // +2^95 does not fit, so negating the lowest value gives the same value again.
  EXPECT_EQ(-kMin, kMin);
  EXPECT_EQ(-CInt96(5), CInt96(-5));
  // Runs 100 - 30 = 70, then 70 - 5 = 65, then 65 / -4 = -16.25, which is cut toward zero to -16;
  // rounding down would give -17.
  CInt96 w(100);
  w += CInt96(-30);
  w -= CInt96(5);
  w /= CInt96(-4);
  EXPECT_EQ(w, CInt96(-16));
  CInt96 q, r;
  // One call gives both results under the same rules as / and %: quotient -3, remainder 1.
  CInt96::DivMod(CInt96(-7), CInt96(2), q, r);
  EXPECT_EQ(q, CInt96(-3));
  EXPECT_EQ(r, CInt96(1));
  CInt96 same(-7);
  // Holds only if the dividend is no longer needed once the quotient is written.
  CInt96::DivMod(same, CInt96(2), same, r);  // the quotient may overwrite the dividend
  EXPECT_EQ(same, CInt96(-3));
}

TEST(Int96, ShiftsAreLogical) {
  struct Case {
    Words value;
    bool left;
    unsigned n;
    Words want;
  };
  // Zeros enter from either side, so -1 shifted right by 1 becomes the highest value instead of
  // staying -1. A shift by 96 gives zero; with built-in integers a shift by the full width is
  // undefined. Shifting 0xdeadbeef left by 40 moves it one word up and 8 bits further, so 0xde
  // lands in the high word and 0xadbeef00 in the middle one.
  const Case cases[] = {
    {{0x00000000, 0x00000000, 0x00000001}, true, 95, {0x80000000, 0x00000000, 0x00000000}},  // 1 << 95
    {{0x00000000, 0x00000000, 0x00000001}, true, 96, {0x00000000, 0x00000000, 0x00000000}},  // 1 << 96
    {{0x80000000, 0x00000000, 0x00000000}, false, 95, {0x00000000, 0x00000000, 0x00000001}},  // -39614081257132168796771975168 >> 95
    {{0xffffffff, 0xffffffff, 0xffffffff}, false, 1, {0x7fffffff, 0xffffffff, 0xffffffff}},  // -1 >> 1
    {{0xffffffff, 0xffffffff, 0xffffffff}, false, 96, {0x00000000, 0x00000000, 0x00000000}},  // -1 >> 96
    {{0x00000000, 0x00000000, 0xdeadbeef}, true, 40, {0x000000de, 0xadbeef00, 0x00000000}},  // 3735928559 << 40
    {{0xffffffff, 0xffffffff, 0xffffffff}, true, 0, {0xffffffff, 0xffffffff, 0xffffffff}},  // -1 << 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CInt96 v = Of(c.value);
    // ShiftRight clears the sign like any other bit, so it cannot stand in for division of
    // negative values.
    if (c.left)
      v <<= c.n;
    else
      v.ShiftRight(c.n);
    ExpectWords(v, c.want);
  }
}

TEST(Int96, BitsCountFromTheTop) {
  // Index i stands for the bit of weight 2^(95 - i): 0 is the sign bit and 95 the units bit.
  EXPECT_TRUE(kMin.GetBit(0));
  EXPECT_FALSE(kMax.GetBit(0));
  EXPECT_TRUE(CInt96(1).GetBit(95));
  EXPECT_FALSE(CInt96(1).GetBit(94));
  // An index past 95 reads as false, even for -1, whose 96 bits are all set.
  EXPECT_FALSE(CInt96(-1).GetBit(96));
  CInt96 v;
  v.SetBit(0, true);
  EXPECT_EQ(v, kMin);
  // 95 - 63 = 32, so this sets the bit worth 2^32.
  v.SetBit(63, true);  // lowest bit of the middle word
  ExpectWords(v, {0x80000000, 1, 0});
  v.SetBit(0, false);
  // Setting a bit outside the number does nothing; the words checked next show only bit 63 left.
  v.SetBit(200, true);
  ExpectWords(v, {0, 1, 0});
}

TEST(Int96, OrderIsSigned) {
  // As bare words -1 is the largest pattern, so an unsigned comparison would put it above 0.
  EXPECT_LT(CInt96(-1), CInt96(0));
  EXPECT_LT(kMin, kMax);
  // 2^32 against 2^32 - 1: the low words alone would order them the other way, so the higher words
  // must decide first.
  EXPECT_GT(CInt96(uint64_t{1} << 32), CInt96(uint32_t{0xffffffff}));
  EXPECT_GE(CInt96(3), CInt96(3));
  EXPECT_NE(CInt96(3), CInt96(-3));
  EXPECT_TRUE(kMin.IsNegative());
  // Zero counts as non-negative, and a default-constructed value is zero.
  EXPECT_TRUE(CInt96().IsNonNegative());
  EXPECT_TRUE(CInt96().IsZero());
  CInt96 v(-9);
  v.Clear();
  EXPECT_TRUE(v.IsZero());
}

TEST(Int96, DecimalText) {
  struct Case {
    Words value;
    const char16_t* text;
  };
  // The lowest value is the hard row: negating it leaves it negative, so its digits must come from
  // the magnitude read as unsigned. The last row is 2^64, where only the high word is set and
  // digits must carry down through both lower words.
  const Case cases[] = {
    {{0x00000000, 0x00000000, 0x00000000}, u"0"},
    {{0x00000000, 0x00000000, 0x0000000a}, u"10"},
    {{0xffffffff, 0xffffffff, 0xffffffff}, u"-1"},
    {{0x00000000, 0x00000000, 0xffffffff}, u"4294967295"},
    {{0x7fffffff, 0xffffffff, 0xffffffff}, u"39614081257132168796771975167"},
    {{0x80000000, 0x00000000, 0x00000000}, u"-39614081257132168796771975168"},
    {{0xffffffbd, 0x12edc4f4, 0x27dfc5ec}, u"-1234567890123456789012"},
    {{0x00000001, 0x00000000, 0x00000000}, u"18446744073709551616"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(c.value).ToString(), c.text);
}

TEST(Int96, ArchiveFormRoundTrips) {
  CArchive out(CArchive::store);
  CInt96 v(-2);
  ASSERT_TRUE(v.Serialize(out));
  // Two version bytes, then three words with the low word last and its least significant byte
  // first: fe ff ff ff is 0xfffffffe. The explicit length 14 is required, because the text begins
  // with a zero byte and would otherwise be taken as empty.
  const std::string want("\x00\x01\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff", 14);
  EXPECT_EQ(out.Bytes(), want);

  // The version word is read and ignored.
  std::string bytes = want;
  bytes[0] = '\x07';
  CArchive in(CArchive::load, bytes);
  CInt96 back;
  ASSERT_TRUE(back.Serialize(in));
  EXPECT_EQ(back, v);

  // Thirteen bytes cut off the final byte of the low word. The load must report failure and leave
  // the target at 42, not half overwritten with the words that could be read.
  CArchive shortArchive(CArchive::load, want.substr(0, 13));
  CInt96 kept(42);
  EXPECT_FALSE(kept.Serialize(shortArchive));
  EXPECT_EQ(kept, CInt96(42));
}
