# reverse: a 300-byte text reversed byte by byte with "string index", N times.
set N 4000
proc run {n} {
    set text {}
    for {set i 0} {$i < 300} {incr i} {set text $text[format %c [expr {97 + $i * 7 % 26}]]}
    set check 0
    for {set r 0} {$r < $n} {incr r} {
        set reversed {}
        for {set i [expr {[string length $text] - 1}]} {$i >= 0} {incr i -1} {
            set reversed $reversed[string index $text $i]
        }
        incr check [string first [string index $text [expr {$r % 300}]] $reversed]
    }
    return $check
}
puts "reverse $N [run $N]"
