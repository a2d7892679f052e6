#!/usr/bin/env python3
"""Writes the platform tiles' logo marks: assets/images/platforms/<name>-color.svg and
<name>-mono.svg for each of the sixteen platform slots.

The marks are our own simple drawings (a rounded square, a soft ring and the platform's
initials), not the providers' logos. Run from the repository root after changing a colour or
an initial; the SVG files are committed and the build copies them with the other assets."""

import pathlib

# slot order: title, initials, colour
PLATFORMS = [
    ("Claude", "Cl", "#C8643B"),
    ("Gemini", "Ge", "#3D6FE0"),
    ("ChatGpt", "CG", "#149178"),
    ("Grok", "Gk", "#3A3F4B"),
    ("Perplexity", "Px", "#1F8A9E"),
    ("Meta", "Me", "#2F6BEA"),
    ("DeepSeek", "DS", "#4456D8"),
    ("Qwen", "Qw", "#6A4BD6"),
    ("Kimi", "Ki", "#2B2F8F"),
    ("Mistral", "Mi", "#E2761B"),
    ("MiniMax", "MM", "#D63F6C"),
    ("MiMo", "Mo", "#F26A21"),
    ("Copilot", "Co", "#1C8AD8"),
    ("GLM", "GLM", "#2E5BBA"),
    ("Nemotron", "Ne", "#5E9E1E"),
    ("Cohere", "Ch", "#8A5CC2"),
]

MONO_FILL = "#7A808A"
MONO_TEXT = "#EEF0F3"


def mark(fill: str, ink: str, initials: str) -> str:
    size = 40 if len(initials) < 3 else 30
    # The baseline sits 0.36 em below the centre so the capitals are centred; the y is written
    # out because SVG Tiny (Qt's renderer) has no "dy".
    baseline = 48 + round(0.36 * size, 1)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="192" height="192" viewBox="0 0 96 96">
  <rect x="4" y="4" width="88" height="88" rx="22" ry="22" fill="{fill}"/>
  <circle cx="48" cy="48" r="33" fill="none" stroke="{ink}" stroke-opacity="0.22" stroke-width="4"/>
  <text x="48" y="{baseline}" text-anchor="middle" font-family="Epilogue, DejaVu Sans, sans-serif"
        font-weight="bold" font-size="{size}" fill="{ink}">{initials}</text>
</svg>
"""


def main() -> None:
    out = pathlib.Path("assets/images/platforms")
    out.mkdir(parents=True, exist_ok=True)
    for title, initials, colour in PLATFORMS:
        name = title.lower()
        (out / f"{name}-color.svg").write_text(mark(colour, "#FFFFFF", initials))
        (out / f"{name}-mono.svg").write_text(mark(MONO_FILL, MONO_TEXT, initials))


if __name__ == "__main__":
    main()
