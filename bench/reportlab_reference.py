#!/usr/bin/python3
"""The reference for the PDF export benchmark: the same results-log layout laid out by
ReportLab (A4, 72-point margins, the title, body and log-entry styles, a 0.02-inch spacer
after every line, DejaVu Sans registered as the Cyrillic face). Prints a JSON object with
the layout time and peak resident memory."""

import json
import resource
import sys
import time
from xml.sax.saxutils import escape

from reportlab.lib import colors
from reportlab.lib.enums import TA_CENTER, TA_LEFT
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import getSampleStyleSheet, ParagraphStyle
from reportlab.lib.units import inch
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main(log_path, pdf_path):
    log = open(log_path, encoding="utf-8").read()
    started = time.perf_counter()
    pdfmetrics.registerFont(TTFont("CyrillicFont", FONT))
    base = getSampleStyleSheet()
    title = ParagraphStyle("CyrillicTitle", parent=base["Heading1"], fontName="CyrillicFont",
                           fontSize=16, leading=20, alignment=TA_CENTER, spaceAfter=20,
                           textColor=colors.HexColor("#2E5090"))
    body = ParagraphStyle("CyrillicStyle", parent=base["Normal"], fontName="CyrillicFont",
                          fontSize=10, leading=14, alignment=TA_LEFT, spaceAfter=4,
                          textColor=colors.black)
    entry = ParagraphStyle("CyrillicCode", parent=base["Normal"], fontName="CyrillicFont",
                           fontSize=9, leading=12, leftIndent=20, textColor=colors.black)
    story = [Paragraph(escape("Ведрикон - Резултати"), title), Spacer(1, 0.2 * inch),
             Paragraph(escape("Генерирано на: 2026-01-01 08:00:00"), body),
             Paragraph(escape("Базова година за UNIX: 2025"), body), Spacer(1, 0.2 * inch)]
    for line in log.split("\n"):
        if not line.strip():
            continue
        story.append(Paragraph(escape(line), entry if line.startswith("[") else body))
        story.append(Spacer(1, 0.02 * inch))
    story.append(Spacer(1, 0.2 * inch))
    story.append(Paragraph(escape("📁 Файлът е запазен в папка: exports/"), body))
    doc = SimpleDocTemplate(pdf_path, pagesize=A4, rightMargin=72, leftMargin=72,
                            topMargin=72, bottomMargin=72)
    doc.build(story)
    seconds = time.perf_counter() - started
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(json.dumps({"seconds": seconds, "peak_rss_mb": peak}))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
