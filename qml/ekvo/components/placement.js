.pragma library

// Moves a window about to show to the point (screen coordinates, the mouse cursor as the window
// controller reports it), kept inside an area that wide and high from the screen's top-left corner.
function showAt(window, at, areaWidth, areaHeight) {
    window.x = Math.max(0, Math.min(at.x, areaWidth - window.width))
    window.y = Math.max(0, Math.min(at.y, areaHeight - window.height))
}
