// MoxList: growth, item access and the brace-quoting conversion to text.
#include "harness.h"

namespace {

MoxListPtr ListOf(std::initializer_list<std::string_view> items) {
  MoxListPtr list = MoxList::Create();
  for (std::string_view item : items) MoxList::Append(list.get(), Text(item));
  return list;
}

// The `true` passed to ToText asks for brace quoting; PlainJoinKeepsItemsUnchanged covers `false`.
std::string Quoted(std::initializer_list<std::string_view> items) {
  MoxListPtr list = ListOf(items);
  return Bytes(MoxList::ToText(list.get(), true).get());
}

TEST(ListTest, QuotingBracesItemsWithBlanksOrPunctuation) {
  EXPECT_EQ(Quoted({"hello", "world"}), "hello world");
  EXPECT_EQ(Quoted({"a b", "c"}), "{a b} c");
  // An empty item must be written as an empty group, or it would vanish between the blanks when
  // the text is read back.
  EXPECT_EQ(Quoted({""}), "{}");
  EXPECT_EQ(Quoted({"3.5"}), "{3.5}");
  EXPECT_EQ(Quoted({"-2"}), "{-2}");
  EXPECT_EQ(Quoted({"x_y"}), "{x_y}");
  EXPECT_EQ(Quoted({"caf\xc3\xa9", "42"}), "caf\xc3\xa9 42") << "bytes above 127 are plain";
  EXPECT_EQ(Quoted({"tab\there"}), "{tab\there}");
}

TEST(ListTest, QuotingEscapesBracesSoTheGroupsStayBalanced) {
  // The item is cut at its brace into adjoining parts that read as one word: the group {a}, a
  // quoted string whose escape \o gives the opening brace, and the group {b}. A closing brace is
  // written as \c in the same way.
  EXPECT_EQ(Quoted({"a{b"}), "{a}\"\\o\"{b}");
  EXPECT_EQ(Quoted({"a}b"}), "{a}\"\\c\"{b}");
  // Nothing stands before, between or after the two braces, so the groups around the escapes are
  // empty.
  EXPECT_EQ(Quoted({"{}"}), "{}\"\\o\"{}\"\\c\"{}");
  EXPECT_EQ(Quoted({"}"}), "{}\"\\c\"{}");
}

TEST(ListTest, QuotedTextReadsBackAsTheSameItems) {
  MoxRuntimePtr runtime = MoxRuntime::Create();
  const std::vector<std::vector<std::string>> cases = {
      {"a{b"},
      {"}{", "x y", ""},
      {"$x", "[set y]", "\"q\"", "'s'"},
      {"#c", "a;b", "\\"},
      {"line\nbreak", "{nested {braces}}", "tail\\"},
  };
  for (const auto& items : cases) {
    MoxListPtr list = MoxList::Create();
    for (const auto& item : items) MoxList::Append(list.get(), Text(item));
    MoxValuePtr text = MoxList::ToText(list.get(), true);
    // Reading back runs substitution, so items such as "$x" and "[set y]" return unchanged only if
    // the quoting shields them from being evaluated.
    MoxListPtr back = MoxRuntime::SubstituteToList(runtime.get(), text.get());
    ASSERT_EQ(MoxList::Count(back.get()), items.size()) << Bytes(text.get());
    for (uint32_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(Bytes(MoxList::At(back.get(), i)), items[i]) << Bytes(text.get());
  }
}

TEST(ListTest, PlainJoinKeepsItemsUnchanged) {
  MoxListPtr list = ListOf({"a b", "", "c"});
  // The empty item leaves two blanks in a row, and the blank inside "a b" looks like a separator:
  // a plain join cannot be split back into its items.
  EXPECT_EQ(Bytes(MoxList::ToText(list.get(), false).get()), "a b  c");
  MoxListPtr empty = MoxList::Create();
  EXPECT_EQ(MoxValue::Length(MoxList::ToText(empty.get(), true).get()), 0u);
}

TEST(ListTest, GrowsByHalfFromThirtyTwo) {
  MoxListPtr list = MoxList::Create();
  EXPECT_EQ(list->capacity, 0u);
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 200; ++i) {
    MoxList::Append(list.get(), MoxValue::FromInteger(i));
    // Notes a capacity only when it differs from the last one noted, which leaves one entry for
    // each growth.
    if (capacities.empty() || capacities.back() != list->capacity)
      capacities.push_back(list->capacity);
  }
  // Each step adds half, rounded down: 32 + 16 = 48, 48 + 24 = 72, and on to 162 + 81 = 243, the
  // first capacity that holds 200 items.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{32, 48, 72, 108, 162, 243}));
  EXPECT_EQ(MoxList::Count(list.get()), 200u);
  EXPECT_EQ(Bytes(MoxList::At(list.get(), 199)), "199");
  EXPECT_EQ(MoxList::At(list.get(), 200), nullptr);
  // Takes index 200, which was out of range on the line before; At then gives a real empty value
  // there instead of null.
  MoxList::Append(list.get(), nullptr);
  EXPECT_EQ(MoxValue::Length(MoxList::At(list.get(), 200)), 0u) << "absent is stored as empty";
}

}  // namespace

TEST(ListReserve, AListReservedToASmallSizeStillGrowsOnAppend) {
  // Half of one rounds down to zero, so growing by half alone would never leave a capacity of one.
  // The small sizes cover that corner, and 40 lies off the usual 32, 48, 72 sequence.
  for (uint32_t reserved : {0u, 1u, 2u, 3u, 40u}) {
    MoxListPtr list = MoxList::Create();
    ASSERT_TRUE(MoxList::Reserve(list.get(), reserved));
    for (int i = 0; i < 100; ++i) MoxList::Append(list.get(), MoxValue::FromInteger(i));
    ASSERT_EQ(MoxList::Count(list.get()), 100u) << reserved;
    EXPECT_EQ(MoxValue::TextView(MoxList::At(list.get(), 99)), "99") << reserved;
  }
}
