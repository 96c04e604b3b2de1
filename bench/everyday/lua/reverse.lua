-- reverse: a 300-byte text reversed byte by byte with string.sub, appending each byte
-- to the reversed string, N times.
local N = 4000
local function run(n)
  local text = ""
  for i = 0, 299 do
    text = text .. string.char(97 + i * 7 % 26)
  end
  local check = 0
  for r = 0, n - 1 do
    local reversed = ""
    for i = #text, 1, -1 do
      reversed = reversed .. text:sub(i, i)
    end
    local c = r % 300 + 1
    check = check + (reversed:find(text:sub(c, c), 1, true) or 0) - 1
  end
  return check
end
print("reverse " .. N .. " " .. run(N))
