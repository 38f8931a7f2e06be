// Runs in the web window's pages, in a world of its own that the page's scripts cannot reach.
// A link the user clicks that would take the whole window to another site is opened as a new
// window instead: the click makes that request the user's own, which the window hands to the
// desktop's browser. Anything a page does by itself (a script setting the address, a click it
// makes up) stays a plain navigation, which the window drops.
(function () {
    "use strict";

    var ownTargets = ["", "_self", "_top", "_parent"];

    function linkOf(node) {
        while (node && node.nodeType === 1) {
            var name = node.localName;
            if ((name === "a" || name === "area") && node.hasAttribute("href"))
                return node;
            node = node.parentNode;
        }
        return null;
    }

    function targetOf(link) {
        if (link.hasAttribute("target"))
            return link.getAttribute("target").toLowerCase();
        var base = document.querySelector("base[target]");
        return base ? base.getAttribute("target").toLowerCase() : "";
    }

    // Whether following the link replaces the top page: any own target in the top page, "_top"
    // (or "_parent" of a frame directly in it) in a frame.
    function leavesTheTopPage(target) {
        if (window === window.top)
            return ownTargets.indexOf(target) >= 0;
        return target === "_top" || (target === "_parent" && window.parent === window.top);
    }

    window.addEventListener("click", function (event) {
        if (!event.isTrusted || event.button !== 0)
            return;
        var link = linkOf(event.target);
        if (!link || !leavesTheTopPage(targetOf(link)))
            return;
        if (link.protocol !== "http:" && link.protocol !== "https:")
            return;
        if (window === window.top && link.origin === window.location.origin)
            return;
        var had = link.hasAttribute("target");
        var before = link.getAttribute("target");
        link.setAttribute("target", "_blank");
        window.setTimeout(function () {
            if (had)
                link.setAttribute("target", before);
            else
                link.removeAttribute("target");
        }, 0);
    }, true);
})();
