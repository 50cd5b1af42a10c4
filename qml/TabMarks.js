.pragma library

// The mark a tab's label carries for the state of its connection ("idle", "connecting",
// "connected", "noAnswer", "waitingForBox"), and its colour: the shapes differ too, so that
// the states are told apart without colour.
function mark(state) {
    switch (state) {
    case "connecting": return "\u22ef"    // ⋯
    case "connected": return "\u25cf"     // ●
    case "noAnswer": return "\u26a0"      // ⚠
    case "waitingForBox": return "\u21bb" // ↻
    }
    return ""
}

function color(state) {
    switch (state) {
    case "connecting": return "#757575"
    case "connected": return "#2e7d32"
    case "noAnswer": return "#c62828"
    case "waitingForBox": return "#ef6c00"
    }
    return "#333333"
}
