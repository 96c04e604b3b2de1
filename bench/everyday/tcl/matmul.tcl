# matmul: the product of two 30 x 30 matrices kept as lists of rows, read by index,
# N times.
set N 40
proc matrix {n a b m} {
    set rows {}
    for {set i 0} {$i < $n} {incr i} {
        set row {}
        for {set j 0} {$j < $n} {incr j} {lappend row [expr {($i * $a + $j * $b) % $m}]}
        lappend rows $row
    }
    return $rows
}
proc multiply {x y n} {
    set product {}
    for {set i 0} {$i < $n} {incr i} {
        set xi [lindex $x $i]
        set row {}
        for {set j 0} {$j < $n} {incr j} {
            set s 0
            for {set k 0} {$k < $n} {incr k} {
                incr s [expr {[lindex $xi $k] * [lindex [lindex $y $k] $j]}]
            }
            lappend row $s
        }
        lappend product $row
    }
    return $product
}
proc run {times} {
    set a [matrix 30 1 1 7]
    set b [matrix 30 3 2 5]
    set check 0
    for {set r 0} {$r < $times} {incr r} {
        set c [multiply $a $b 30]
        incr check [lindex [lindex $c [expr {$r % 30}]] 7]
    }
    return $check
}
puts "matmul $N [run $N]"
