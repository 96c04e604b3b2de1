-- regmachine: a register machine whose loop fetches an instruction of three numbers and
-- dispatches on its operation through nested if/else: r1 = N + (N - 1) + ... + 1.
-- The registers live in a table under computed names ("r" .. x).
local N = 100000
local function run(n)
  -- load r0 N, load r1 0, loop: add r1 r0, dec r0, jnz r0 loop, halt
  local program = {1, 0, n,  1, 1, 0,  2, 1, 0,  3, 0, 0,  4, 0, 6,  0, 0, 0}
  local regs = {}
  local pc = 0
  local steps = 0
  while true do
    local op = program[pc + 1]
    local x = program[pc + 2]
    local y = program[pc + 3]
    steps = steps + 1
    if op == 0 then return steps .. " " .. regs.r1 end
    if op == 1 then
      regs["r" .. x] = y
      pc = pc + 3
    else
      if op == 2 then
        regs["r" .. x] = regs["r" .. x] + regs["r" .. y]
        pc = pc + 3
      else
        if op == 3 then
          regs["r" .. x] = regs["r" .. x] - 1
          pc = pc + 3
        else
          if regs["r" .. x] ~= 0 then pc = y else pc = pc + 3 end
        end
      end
    end
  end
end
print("regmachine " .. N .. " " .. run(N))
