-- sumindex: sum a list of 1000 integers by index, with the list's length (#l) in the
-- loop's condition, N times.
local N = 4000
local function run(n)
  local l = {}
  for i = 0, 999 do
    l[#l + 1] = i * 3 % 17
  end
  local total = 0
  for _ = 1, n do
    local s = 0
    local i = 1
    while i <= #l do
      s = s + l[i]
      i = i + 1
    end
    total = total + s
  end
  return total
end
print("sumindex " .. N .. " " .. run(N))
