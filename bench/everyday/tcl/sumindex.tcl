# sumindex: sum a list of 1000 integers by index, with the list's length in the loop's
# condition, N times.
set N 4000
proc run {n} {
    set l {}
    for {set i 0} {$i < 1000} {incr i} {lappend l [expr {$i * 3 % 17}]}
    set total 0
    for {set r 0} {$r < $n} {incr r} {
        set s 0
        for {set i 0} {$i < [llength $l]} {incr i} {incr s [lindex $l $i]}
        incr total $s
    }
    return $total
}
puts "sumindex $N [run $N]"
