# isort: insertion sort of 300 pseudo-random numbers: "foreach" counts the sorted numbers
# below each new one, which is its place, and two "lrange"s cut the list open there, N times.
set N 20
proc sorted {seed} {
    set out {}
    for {set k 0} {$k < 300} {incr k} {
        set seed [expr {($seed * 1103515245 + 12345) % 2147483648}]
        set x [expr {$seed % 1000}]
        set p 0
        foreach y $out {
            if {$y < $x} {incr p}
        }
        set out [concat [lrange $out 0 [expr {$p - 1}]] $x [lrange $out $p end]]
    }
    return $out
}
proc run {n} {
    set check 0
    for {set r 0} {$r < $n} {incr r} {
        set i 0
        foreach x [sorted $r] {
            incr check [expr {$x * ($i % 7)}]
            incr i
        }
    }
    return $check
}
puts "isort $N [run $N]"
