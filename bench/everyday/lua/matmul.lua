-- matmul: the product of two 30 x 30 matrices kept as tables of rows, read by index,
-- N times.
local N = 40
local function matrix(n, a, b, m)
  local rows = {}
  for i = 0, n - 1 do
    local row = {}
    for j = 0, n - 1 do
      row[#row + 1] = (i * a + j * b) % m
    end
    rows[#rows + 1] = row
  end
  return rows
end
local function multiply(x, y, n)
  local product = {}
  for i = 1, n do
    local xi = x[i]
    local row = {}
    for j = 1, n do
      local s = 0
      for k = 1, n do
        s = s + xi[k] * y[k][j]
      end
      row[#row + 1] = s
    end
    product[#product + 1] = row
  end
  return product
end
local function run(times)
  local a = matrix(30, 1, 1, 7)
  local b = matrix(30, 3, 2, 5)
  local check = 0
  for r = 0, times - 1 do
    local c = multiply(a, b, 30)
    check = check + c[r % 30 + 1][8]
  end
  return check
end
print("matmul " .. N .. " " .. run(N))
