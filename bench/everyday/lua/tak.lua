-- tak: the Takeuchi function, a recursion of three arguments.
local N = 24
local function tak(x, y, z)
  if y >= x then return z end
  return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
end
print("tak " .. N .. " " .. tak(N, 12, 6))
