# wordcount: counts the words of a text of 6000 in variables named after them
# ("count_WORD"), then sums the counts of the words seen, N times.
set N 48
proc count_words {seed} {
    set vocabulary {alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi
                    omicron pi rho sigma tau upsilon phi chi psi omega}
    set seen {}
    for {set k 0} {$k < 6000} {incr k} {
        set seed [expr {($seed * 1103515245 + 12345) % 2147483648}]
        set word [lindex $vocabulary [expr {$seed / 65536 % 24}]]
        if {![info exists count_$word]} {lappend seen $word}
        incr count_$word
    }
    set total 0
    foreach word $seen {
        incr total [expr {[set count_$word] * [string length $word]}]
    }
    return "[llength $seen] $total"
}
proc run {n} {
    set check 0
    for {set r 0} {$r < $n} {incr r} {
        lassign [count_words $r] distinct total
        incr check [expr {$distinct + $total}]
    }
    return $check
}
puts "wordcount $N [run $N]"
