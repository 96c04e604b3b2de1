-- isort: insertion sort of 300 pseudo-random numbers: a loop over the items counts the
-- sorted numbers below each new one, which is its place, and two slices (table.move into
-- a new table) cut the list open there, N times.
local N = 20
local function sorted(seed)
  local out = {}
  for _ = 1, 300 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local x = seed % 1000
    local p = 0
    for _, y in ipairs(out) do
      if y < x then p = p + 1 end
    end
    local cut = table.move(out, 1, p, 1, {})
    cut[p + 1] = x
    table.move(out, p + 1, #out, p + 2, cut)
    out = cut
  end
  return out
end
local function run(n)
  local check = 0
  for r = 0, n - 1 do
    local i = 0
    for _, x in ipairs(sorted(r)) do
      check = check + x * (i % 7)
      i = i + 1
    end
  end
  return check
end
print("isort " .. N .. " " .. run(N))
