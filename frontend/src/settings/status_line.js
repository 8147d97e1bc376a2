// The page's one status line, beside "Check for updates": what a check, an install or a change
// that could not be saved has to tell.

export const COLOUR_ERROR = "#f87171";

// A status too long for its line (an error naming the manifest's URL) breaks after the slashes
// of a URL rather than inside one of its words; a piece longer than the whole line still breaks
// where it must (the style sheet's overflow-wrap).
// The line is brought into view whole: under a large system font the page is taller than its
// window, and the line would land below the window's edge.
export function showStatus(status, text, colour) {
  status.replaceChildren();
  text.split(/(?<=\/)(?!\/)/).forEach((piece, i) => {
    if (i > 0) status.append(status.ownerDocument.createElement("wbr"));
    status.append(piece);
  });
  status.style.color = colour;
  status.scrollIntoView({ block: "nearest", inline: "nearest" });
}

// The status line back to empty, in the style sheet's colour.
export function clearStatus(status) {
  status.replaceChildren();
  status.style.color = "";
}
