// MoxHashMap: names to borrowed records.
//
// The table grows with its entries (open addressing, linear probing, kept at most half
// full) so that lookups stay constant-time with hundreds of thousands of names. Entries
// are never removed, which keeps probing simple: hiding a name stores a null record.
#include <cstdlib>
#include <cstring>
#include <new>

#include "alloc_state.h"
#include "mox.h"

MoxHashMap::~MoxHashMap() {
  std::free(table);
}

uint32_t MoxHashMap::Hash(std::string_view key) {
  uint32_t h = 5381;
  for (char c : key) h = h * 33 + static_cast<unsigned char>(c);
  return h;
}

namespace {

// Index of the slot holding `key`, or of the free slot where it belongs.
uint32_t Probe(const MoxHashMap* map, std::string_view key, uint32_t hash) {
  uint32_t mask = map->tableSize - 1;
  // Mix every bit into the low ones: names that differ only in their last byte would
  // otherwise crowd neighbouring table.
  uint32_t mixed = hash;
  mixed ^= mixed >> 16;
  mixed *= 0x85ebca6bu;
  mixed ^= mixed >> 13;
  mixed *= 0xc2b2ae35u;
  mixed ^= mixed >> 16;
  uint32_t i = mixed & mask;
  for (;; i = (i + 1) & mask) {
    uint32_t slot = map->table[i];
    if (slot == 0) return i;
    const MoxHashMap::Entry& entry = map->entries[slot - 1];
    if (entry.hash == hash && entry.key == key) return i;
  }
}

bool Grow(MoxHashMap* map) {
  uint32_t count = map->tableSize ? map->tableSize * 2 : 16;
  auto* table = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  if (!table) return false;
  std::free(map->table);
  map->table = table;
  map->tableSize = count;
  for (uint32_t e = 0; e < map->entries.size(); ++e)
    map->table[Probe(map, map->entries[e].key, map->entries[e].hash)] = e + 1;
  return true;
}

}  // namespace

bool MoxHashMap::Put(MoxHashMap* map, std::string_view key, void* record) {
  uint32_t hash = Hash(key);
  if (map->tableSize) {
    uint32_t i = Probe(map, key, hash);
    if (map->table[i]) {
      map->entries[map->table[i] - 1].value = record;
      return true;
    }
  }
  try {
    if ((map->entries.size() + 1) * 2 > map->tableSize && !Grow(map)) throw std::bad_alloc();
    map->entries.push_back({std::string(key), record, hash});
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return false;
  }
  map->table[Probe(map, key, hash)] = static_cast<uint32_t>(map->entries.size());
  return true;
}

void* MoxHashMap::Get(const MoxHashMap* map, std::string_view key) {
  if (!map->tableSize) return nullptr;
  uint32_t slot = map->table[Probe(map, key, Hash(key))];
  return slot ? map->entries[slot - 1].value : nullptr;
}

bool MoxHashMap::Contains(const MoxHashMap* map, std::string_view key) {
  return map->tableSize && map->table[Probe(map, key, Hash(key))] != 0;
}

void MoxHashMap::Clear(MoxHashMap* map) {
  map->entries.clear();
  map->entries.shrink_to_fit();
  std::free(map->table);
  map->table = nullptr;
  map->tableSize = 0;
}

void MoxHashMap::Reset(MoxHashMap* map) {
  if (map->tableSize > 64) {
    Clear(map);
    return;
  }
  map->entries.clear();
  if (map->table) std::memset(map->table, 0, map->tableSize * sizeof(uint32_t));
}
