.pragma library

// A text bubble's mark-up with each line break the sender typed as a break styled text shows; a
// bare line break would read as a space.
function withLineBreaks(markup) {
    return String(markup).replace(/\r\n|\r|\n/g, "<br />")
}
