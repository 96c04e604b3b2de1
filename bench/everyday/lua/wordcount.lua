-- wordcount: counts the words of a text of 6000 in a table keyed by word, then sums
-- the counts of the words seen (times their lengths), N times.
local N = 48
local vocabulary = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
                    "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho",
                    "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega"}
local function count_words(seed)
  local count = {}
  local seen = {}
  for _ = 1, 6000 do
    seed = (seed * 1103515245 + 12345) % 2147483648
    local word = vocabulary[seed // 65536 % 24 + 1]
    if count[word] == nil then
      seen[#seen + 1] = word
      count[word] = 0
    end
    count[word] = count[word] + 1
  end
  local total = 0
  for _, word in ipairs(seen) do
    total = total + count[word] * #word
  end
  return #seen, total
end
local function run(n)
  local check = 0
  for r = 0, n - 1 do
    local distinct, total = count_words(r)
    check = check + distinct + total
  end
  return check
end
print("wordcount " .. N .. " " .. run(N))
