# report: 500 lines of a name padded to 12 bytes and a number right-aligned in 8, each
# padding made by a "while" loop, the report's length summed, N times.
set N 160
proc report {seed} {
    set out {}
    for {set k 0} {$k < 500} {incr k} {
        set name item[expr {$k * $seed % 997}]
        set value [expr {$k * 37 % 100003}]
        while {[string length $name] < 12} {set name "$name "}
        while {[string length $value] < 8} {set value " $value"}
        set out "$out$name|$value\n"
    }
    return $out
}
proc run {n} {
    set check 0
    for {set r 1} {$r <= $n} {incr r} {
        set text [report $r]
        incr check [expr {[string length $text] + [string first item[expr {$r * 3 % 997}] $text]}]
    }
    return $check
}
puts "report $N [run $N]"
