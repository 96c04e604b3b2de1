// MoxHashMap: lookup, hiding, and names that share a hash bucket.
#include "harness.h"

namespace {

// The map stores bare pointers, so these tests tell entries apart by address alone; the ints
// themselves are never read.
int records[3];

TEST(HashMapTest, HiddenNamesAreContainedButNotFound) {
  MoxHashMap map;
  MoxHashMap::Put(&map, "x", &records[0]);
  EXPECT_EQ(MoxHashMap::Get(&map, "x"), &records[0]);
  // Putting null hides the name without removing its entry, which is why Get now answers null
  // while Contains still answers true.
  MoxHashMap::Put(&map, "x", nullptr);
  EXPECT_EQ(MoxHashMap::Get(&map, "x"), nullptr);
  EXPECT_TRUE(MoxHashMap::Contains(&map, "x"));
  EXPECT_FALSE(MoxHashMap::Contains(&map, "y"));
  MoxHashMap::Put(&map, "x", &records[1]);
  EXPECT_EQ(MoxHashMap::Get(&map, "x"), &records[1]);
  EXPECT_EQ(map.entries.size(), 1u) << "putting a name again reuses its entry";
}

TEST(HashMapTest, KeysAreComparedByteForByte) {
  MoxHashMap map;
  MoxHashMap::Put(&map, "Name", &records[0]);
  MoxHashMap::Put(&map, "name", &records[1]);
  MoxHashMap::Put(&map, "with space", &records[2]);
  EXPECT_EQ(MoxHashMap::Get(&map, "Name"), &records[0]);
  EXPECT_EQ(MoxHashMap::Get(&map, "name"), &records[1]);
  EXPECT_EQ(MoxHashMap::Get(&map, "with space"), &records[2]);
  EXPECT_EQ(MoxHashMap::Get(&map, "with"), nullptr);
  EXPECT_EQ(MoxHashMap::Get(&map, ""), nullptr);
}

TEST(HashMapTest, NamesInTheSameBucketAreAllFound) {
  // "a" and the first other key whose hash has the same low eight bits.
  std::string first = "a", second;
  // Candidates begin with "k", so none can equal "a"; the loop ends once a match makes `second`
  // non-empty.
  for (int i = 0; second.empty(); ++i) {
    std::string candidate = "k" + std::to_string(i);
    if ((MoxHashMap::Hash(candidate) & 255) == (MoxHashMap::Hash(first) & 255)) second = candidate;
  }
  MoxHashMap map;
  MoxHashMap::Put(&map, first, &records[0]);
  MoxHashMap::Put(&map, second, &records[1]);
  EXPECT_EQ(MoxHashMap::Get(&map, first), &records[0]);
  EXPECT_EQ(MoxHashMap::Get(&map, second), &records[1]);
}

TEST(HashMapTest, HoldsAHundredThousandNames) {
  MoxHashMap map;
  // Sized in full before the first Put, so the element addresses handed to the map stay put.
  std::vector<int> values(100000);
  for (int i = 0; i < 100000; ++i)
    MoxHashMap::Put(&map, "v" + std::to_string(i), &values[static_cast<size_t>(i)]);
  for (int i = 0; i < 100000; ++i)
    ASSERT_EQ(MoxHashMap::Get(&map, "v" + std::to_string(i)), &values[static_cast<size_t>(i)]);
  // The stored names run from v0 to v99999, so this is the first number that was never put.
  EXPECT_EQ(MoxHashMap::Get(&map, "v100000"), nullptr);
  MoxHashMap::Clear(&map);
  EXPECT_FALSE(MoxHashMap::Contains(&map, "v1"));
}

TEST(HashMapTest, HashIsTheClassicTimesThirtyThree) {
  EXPECT_EQ(MoxHashMap::Hash(""), 5381u);
  // The running hash is multiplied before the byte is added: 5381 * 33 + 97 = 177670.
  EXPECT_EQ(MoxHashMap::Hash("a"), 5381u * 33 + 'a');
}

}  // namespace
