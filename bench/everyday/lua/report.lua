-- report: 500 lines of a name padded to 12 bytes and a number right-aligned in 8, each
-- padding made by a "while" loop, the lines appended to one string, the report's length
-- summed, N times.
local N = 160
local function report(seed)
  local out = ""
  for k = 0, 499 do
    local name = "item" .. (k * seed % 997)
    local value = tostring(k * 37 % 100003)
    while #name < 12 do name = name .. " " end
    while #value < 8 do value = " " .. value end
    out = out .. name .. "|" .. value .. "\n"
  end
  return out
end
local function run(n)
  local check = 0
  for r = 1, n do
    local text = report(r)
    check = check + #text + (text:find("item" .. (r * 3 % 997), 1, true) or 0) - 1
  end
  return check
end
print("report " .. N .. " " .. run(N))
