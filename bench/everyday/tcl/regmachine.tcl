# regmachine: a register machine whose loop fetches an instruction of three numbers and
# dispatches on its operation through nested if/else: r1 = N + (N - 1) + ... + 1.
set N 100000
proc run {n} {
    # load r0 N, load r1 0, loop: add r1 r0, dec r0, jnz r0 loop, halt
    set program [list 1 0 $n  1 1 0  2 1 0  3 0 0  4 0 6  0 0 0]
    set pc 0
    set steps 0
    while {1} {
        set op [lindex $program $pc]
        set x [lindex $program [expr {$pc + 1}]]
        set y [lindex $program [expr {$pc + 2}]]
        incr steps
        if {$op == 0} {return "$steps [set r1]"}
        if {$op == 1} {
            set r$x $y
            incr pc 3
        } else {
            if {$op == 2} {
                set r$x [expr {[set r$x] + [set r$y]}]
                incr pc 3
            } else {
                if {$op == 3} {
                    set r$x [expr {[set r$x] - 1}]
                    incr pc 3
                } else {
                    if {[set r$x] != 0} {set pc $y} else {incr pc 3}
                }
            }
        }
    }
}
puts "regmachine $N [run $N]"
