// Painting the application's pictures.
#include "app/controls/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace app {

namespace {

QPixmap Blank(QSize size) {
  QPixmap pixmap(size);
  // A new pixmap's contents are undefined, so it must be cleared before translucent shapes are
  // painted on it.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Soft diagonal lines over a vertical gradient: the texture of every background.
void PaintTexture(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom) {
  // The gradient runs from corner to corner: `top` is the colour at the top left and `bottom` the
  // one at the bottom right.
  QLinearGradient gradient(r.topLeft(), r.bottomRight());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.fillRect(r, gradient);
  p.setPen(QPen(QColor(255, 255, 255, 14), 1));
  // Each line climbs at 45 degrees and ends r.height() further right than it began. Starting at
  // -r.height() therefore covers the upper left too: with a height of 400, the first line starts
  // 400 pixels left of `r` and ends at its top-left corner.
  for (int x = -r.height(); x < r.width(); x += 9) {
    p.drawLine(r.left() + x, r.bottom(), r.left() + x + r.height(), r.top());
  }
}

// A stylised leaf, used as a watermark and as a decoration.
void PaintLeaf(QPainter& p, QPointF centre, qreal length, qreal angle, const QColor& colour) {
  // The leaf is built around the origin, then moved and turned through the painter's transform.
  // Save and restore keep that transform, the pen and the brush from leaking into the caller's
  // next drawing. Positive angles turn clockwise, in degrees.
  p.save();
  p.translate(centre);
  p.rotate(angle);
  QPainterPath leaf;
  leaf.moveTo(-length / 2, 0);
  // Two mirrored curves join the tips. Control points a third of the length away pull each curve
  // out to a quarter of it, so a leaf 120 long is 60 wide.
  leaf.cubicTo(-length / 4, -length / 3, length / 4, -length / 3, length / 2, 0);
  leaf.cubicTo(length / 4, length / 3, -length / 4, length / 3, -length / 2, 0);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(leaf);
  // The vein thickens with the leaf but never drops below one unit. It stops at length / 2.2, just
  // short of the right-hand tip.
  p.setPen(QPen(colour.darker(140), std::max<qreal>(1, length / 40)));
  p.drawLine(QPointF(-length / 2, 0), QPointF(length / 2.2, 0));
  p.restore();
}

// A rounded tile with a light top, the base of every button picture.
void PaintTile(QPainter& p, const QRectF& r, const QColor& colour, bool pressed) {
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  // Pressing swaps the shading, dark above and light below, so that the tile looks sunken.
  gradient.setColorAt(0, pressed ? colour.darker(120) : colour.lighter(135));
  gradient.setColorAt(1, pressed ? colour.lighter(110) : colour.darker(125));
  p.setPen(QPen(colour.darker(170), 1));
  p.setBrush(gradient);
  const qreal radius = r.width() / 5;
  // The half-pixel inset centres the one-pixel outline on the pixels, so its outer edge stays
  // inside `r`.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (!pressed) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    // The gloss covers about the top 42 percent of the tile. It is left out when pressed, as it
    // would contradict the sunken shading.
    p.drawRoundedRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() / 2.4), radius,
                      radius);
  }
}

void PaintArrow(QPainter& p, const QRectF& r, bool left, bool bar) {
  const qreal w = r.width(), h = r.height();
  QPainterPath path;
  const qreal cx = r.center().x(), cy = r.center().y();
  // Half the arrow's length. In a square 100 wide, the left arrow has its tip at x = 28 and its
  // base at 72; the right arrow mirrors this.
  const qreal a = w * 0.22;
  if (left) {
    path.moveTo(cx - a, cy);
    path.lineTo(cx + a, cy - h * 0.24);
    path.lineTo(cx + a, cy + h * 0.24);
  } else {
    path.moveTo(cx + a, cy);
    path.lineTo(cx - a, cy - h * 0.24);
    path.lineTo(cx - a, cy + h * 0.24);
  }
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(path);
  if (bar) {
    // The two offsets differ because x is the bar's left edge and the bar is 0.08 w wide. With w =
    // 100, the bar spans 18 to 26 on the left and 74 to 82 on the right, leaving a gap of 2 to the
    // tip on both sides.
    const qreal x = left ? cx - a - w * 0.1 : cx + a + w * 0.02;
    p.drawRect(QRectF(x, cy - h * 0.24, w * 0.08, h * 0.48));
  }
}

// The symbol drawn on a tile, in white, inside `r`.
void PaintSymbol(QPainter& p, Picture picture, const QRectF& r) {
  const qreal w = r.width();
  const QPointF c = r.center();
  // The stroke scales with the symbol but stays at least 1.5 wide, so small buttons remain
  // legible. Cases that need finer lines set their own pen.
  QPen pen(Qt::white, std::max<qreal>(1.5, w / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Maps fractions of the symbol's box to painter coordinates. Both axes are scaled by the width,
  // so the box is expected to be square; a box one pixel shorter, as for a pressed button, moves
  // these points without squashing them.
  auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * w, r.top() + y * w); };
  switch (picture) {
    case Picture::kNew: {
      QPainterPath sheet;
      sheet.moveTo(at(0.28, 0.18));
      sheet.lineTo(at(0.58, 0.18));
      sheet.lineTo(at(0.72, 0.32));
      sheet.lineTo(at(0.72, 0.82));
      sheet.lineTo(at(0.28, 0.82));
      sheet.closeSubpath();
      p.setPen(QPen(Qt::white, w / 16));
      p.drawPath(sheet);
      // Back to the thick pen, so the plus sign stands out from the thin sheet outline.
      p.setPen(pen);
      p.drawLine(at(0.5, 0.4), at(0.5, 0.66));
      p.drawLine(at(0.37, 0.53), at(0.63, 0.53));
      break;
    }
    case Picture::kValidate:
      p.drawPolyline(QPolygonF({at(0.24, 0.52), at(0.42, 0.7), at(0.78, 0.3)}));
      break;
    case Picture::kModify:
      p.drawLine(at(0.28, 0.74), at(0.7, 0.3));
      p.drawLine(at(0.24, 0.8), at(0.3, 0.64));
      p.setPen(QPen(Qt::white, w / 18));
      p.drawLine(at(0.22, 0.84), at(0.78, 0.84));
      break;
    case Picture::kCancel:
      p.drawLine(at(0.3, 0.3), at(0.7, 0.7));
      p.drawLine(at(0.7, 0.3), at(0.3, 0.7));
      break;
    case Picture::kDelete:
      p.setPen(QPen(Qt::white, w / 16));
      p.drawRect(QRectF(at(0.32, 0.34), at(0.68, 0.82)));
      p.drawLine(at(0.24, 0.28), at(0.76, 0.28));
      p.drawLine(at(0.42, 0.2), at(0.58, 0.2));
      p.drawLine(at(0.44, 0.44), at(0.44, 0.72));
      p.drawLine(at(0.56, 0.44), at(0.56, 0.72));
      break;
    case Picture::kPrint:
      p.setPen(QPen(Qt::white, w / 16));
      p.drawRect(QRectF(at(0.34, 0.18), at(0.66, 0.38)));
      p.drawRoundedRect(QRectF(at(0.2, 0.38), at(0.8, 0.66)), w / 20, w / 20);
      p.drawRect(QRectF(at(0.34, 0.56), at(0.66, 0.82)));
      break;
    case Picture::kAbout:
    case Picture::kHelp: {
      p.setPen(QPen(Qt::white, w / 16));
      p.drawEllipse(c, w * 0.32, w * 0.32);
      QFont font(QStringLiteral("Bookman Old Style"));
      font.setBold(true);
      // A pixel size ties the letter to the button's size rather than to the screen's resolution.
      font.setPixelSize(static_cast<int>(w * 0.44));
      p.setFont(font);
      p.drawText(r, Qt::AlignCenter, picture == Picture::kAbout ? "i" : "?");
      break;
    }
    case Picture::kQuit:
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
      // at 120 and sweeping 300 ends at 60 degrees, which leaves a 60-degree gap at the top for
      // the vertical stroke.
      p.drawArc(QRectF(at(0.26, 0.26), at(0.74, 0.74)), 120 * 16, 300 * 16);
      p.drawLine(at(0.5, 0.18), at(0.5, 0.48));
      break;
    case Picture::kFirst:
      PaintArrow(p, r, true, true);
      break;
    case Picture::kPrior:
      PaintArrow(p, r, true, false);
      break;
    case Picture::kNext:
      PaintArrow(p, r, false, false);
      break;
    case Picture::kLast:
      PaintArrow(p, r, false, true);
      break;
    case Picture::kSearch:
      p.drawEllipse(QRectF(at(0.2, 0.2), at(0.6, 0.6)));
      p.drawLine(at(0.58, 0.58), at(0.8, 0.8));
      break;
    case Picture::kSelect:
      for (int i = 0; i < 3; ++i) {
        const qreal y = 0.3 + 0.2 * i;
        // The pen's round cap turns this point into a dot as wide as the stroke.
        p.drawPoint(at(0.25, y));
        p.drawLine(at(0.4, y), at(0.78, y));
      }
      break;
    case Picture::kRemarks: {
      p.setPen(QPen(Qt::white, w / 16));
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(at(0.18, 0.2), at(0.82, 0.64)), w / 10, w / 10);
      p.drawPath(bubble);
      p.drawPolyline(QPolygonF({at(0.34, 0.64), at(0.3, 0.82), at(0.5, 0.64)}));
      break;
    }
    case Picture::kCopy:
      p.setPen(QPen(Qt::white, w / 16));
      p.drawRect(QRectF(at(0.22, 0.2), at(0.58, 0.64)));
      // The front sheet is filled with the tile's base colour, so it hides the lines of the sheet
      // behind it. ButtonPicture must keep this picture on an olive tile for the fill to blend in.
      p.setBrush(colors::kOlive);
      p.drawRect(QRectF(at(0.42, 0.36), at(0.78, 0.8)));
      break;
    case Picture::kSave:
      p.setPen(QPen(Qt::white, w / 16));
      p.drawRoundedRect(QRectF(at(0.2, 0.2), at(0.8, 0.8)), w / 20, w / 20);
      p.drawRect(QRectF(at(0.34, 0.2), at(0.66, 0.4)));
      p.drawRect(QRectF(at(0.3, 0.54), at(0.7, 0.8)));
      break;
    case Picture::kRestore: {
      // an arrow turning back round a small disk
      p.drawArc(QRectF(at(0.22, 0.22), at(0.78, 0.78)), 90 * 16, 270 * 16);
      // The middle point is the arrow's tip, placed where the arc begins, at its top (90 degrees).
      // The arc runs from there anticlockwise to three o'clock.
      p.drawPolyline(QPolygonF({at(0.36, 0.12), at(0.5, 0.22), at(0.36, 0.34)}));
      p.setBrush(Qt::white);
      p.drawEllipse(c, w * 0.06, w * 0.06);
      break;
    }
    case Picture::kPdf: {
      p.setPen(QPen(Qt::white, w / 16));
      QPainterPath sheet;
      sheet.moveTo(at(0.26, 0.14));
      sheet.lineTo(at(0.6, 0.14));
      sheet.lineTo(at(0.74, 0.28));
      sheet.lineTo(at(0.74, 0.86));
      sheet.lineTo(at(0.26, 0.86));
      sheet.closeSubpath();
      p.drawPath(sheet);
      QFont font(QStringLiteral("Arial"));
      font.setBold(true);
      // Below a width of 30 the letters would shrink under six pixels, so the size is held there.
      font.setPixelSize(std::max(6, static_cast<int>(w * 0.2)));
      p.setFont(font);
      p.drawText(QRectF(at(0.2, 0.4), at(0.8, 0.72)), Qt::AlignCenter, QStringLiteral("PDF"));
      break;
    }
    case Picture::kChart:
      p.setPen(QPen(Qt::white, w / 18));
      p.drawPolyline(QPolygonF({at(0.2, 0.18), at(0.2, 0.8), at(0.84, 0.8)}));
      p.setPen(pen);
      p.drawPolyline(QPolygonF({at(0.28, 0.62), at(0.44, 0.46), at(0.58, 0.54), at(0.78, 0.3)}));
      break;
    case Picture::kLeaf:
      // The leaf and the heart bring their own colours because ButtonPicture paints no tile behind
      // decorations.
      PaintLeaf(p, c, w * 0.8, -35, QColor(200, 214, 90));
      break;
    case Picture::kScale:
      p.drawLine(at(0.5, 0.2), at(0.5, 0.8));
      p.drawLine(at(0.2, 0.32), at(0.8, 0.32));
      p.drawLine(at(0.34, 0.8), at(0.66, 0.8));
      // Starting at 180 degrees and sweeping 180 more draws the lower half of the circle, which
      // makes a pan hanging below each end of the beam.
      p.drawArc(QRectF(at(0.1, 0.36), at(0.34, 0.6)), 180 * 16, 180 * 16);
      p.drawArc(QRectF(at(0.66, 0.36), at(0.9, 0.6)), 180 * 16, 180 * 16);
      break;
    case Picture::kHeart: {
      QPainterPath heart;
      heart.moveTo(at(0.5, 0.8));
      // The second curve mirrors the first about x = 0.5, and they meet at the notch, (0.5, 0.35).
      // Change the control points in pairs to keep the heart symmetrical.
      heart.cubicTo(at(0.1, 0.55), at(0.2, 0.15), at(0.5, 0.35));
      heart.cubicTo(at(0.8, 0.15), at(0.9, 0.55), at(0.5, 0.8));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(230, 120, 90));
      p.drawPath(heart);
      break;
    }
  }
}

}  // namespace

QPixmap MainBackground(QSize size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r(QPoint(0, 0), size);
  // The texture is opaque and must come first; the panels, leaves and band are translucent layers
  // that tint it.
  PaintTexture(p, r, QColor(92, 104, 34), QColor(40, 48, 12));
  // a lighter panel behind the fields and one behind the chart
  p.setPen(QPen(QColor(255, 255, 192, 70), 1));
  p.setBrush(QColor(255, 255, 255, 22));
  // The panels have fixed pixel positions, unlike the bottom band, which follows the size. The
  // second one ends at x = 618 and both end at y = 386, so a smaller pixmap would cut them off.
  p.drawRoundedRect(QRectF(8, 86, 262, 300), 8, 8);
  p.drawRoundedRect(QRectF(274, 86, 344, 300), 8, 8);
  // watermark leaves in the title band
  PaintLeaf(p, QPointF(size.width() * 0.62, 40), 70, -20, QColor(255, 255, 255, 18));
  PaintLeaf(p, QPointF(size.width() * 0.7, 52), 46, 25, QColor(255, 255, 255, 14));
  // the bottom band of the buttons
  QLinearGradient band(0, size.height() - 76, 0, size.height());
  // The band fades from fully transparent to a light black, so no edge shows where it begins.
  band.setColorAt(0, QColor(0, 0, 0, 0));
  band.setColorAt(1, QColor(0, 0, 0, 70));
  p.fillRect(QRect(0, size.height() - 76, size.width(), 76), band);
  p.setPen(QPen(QColor(255, 255, 192, 90), 1));
  p.drawLine(12, size.height() - 78, size.width() - 12, size.height() - 78);
  p.setPen(QPen(colors::kOliveLight, 2));
  p.setBrush(Qt::NoBrush);
  // A two-pixel pen reaches one pixel to either side of its line, so the inset of 1 puts the whole
  // frame inside the pixmap.
  p.drawRect(r.adjusted(1, 1, -1, -1));
  return pixmap;
}

QPixmap SplashBackground(QSize size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r(QPoint(0, 0), size);
  // Beyond the radius, the gradient continues in its last colour, so corners further away are
  // filled as well.
  QRadialGradient gradient(r.center(), size.width() * 0.7);
  gradient.setColorAt(0, QColor(120, 132, 44));
  gradient.setColorAt(1, QColor(44, 52, 14));
  p.fillRect(r, gradient);
  for (int i = 0; i < 7; ++i) {
    // The remainders vary the row without randomness, so the picture is the same each time:
    // heights alternate by 18 pixels, lengths cycle through 40, 48 and 56, and the angle grows
    // from -30 to 72 degrees.
    PaintLeaf(p, QPointF(30 + i * 55, size.height() - 20 - (i % 2) * 18), 40 + (i % 3) * 8,
              -30 + i * 17, QColor(255, 255, 255, 16));
  }
  return pixmap;
}

QPixmap PictureBand(QSize size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, QColor(176, 180, 70));
  gradient.setColorAt(1, QColor(98, 104, 24));
  p.fillRect(QRect(QPoint(0, 0), size), gradient);
  // The step equals the divisor in x / 24, so x = 8, 32, 56 gives 0, 1, 2 and neighbouring leaves
  // tilt in opposite directions. Change both numbers together.
  for (int x = 8; x < size.width(); x += 24) {
    PaintLeaf(p, QPointF(x, size.height() / 2.0), size.height() * 0.7, (x / 24) % 2 ? 30 : -30,
              QColor(255, 255, 192, 70));
  }
  p.setPen(QPen(colors::kLightYellow, 1));
  p.drawLine(0, 0, size.width(), 0);
  p.drawLine(0, size.height() - 1, size.width(), size.height() - 1);
  return pixmap;
}

void PaintSideStrip(QPainter& p, const QRectF& r) {
  // The painter belongs to the caller, which may go on drawing with it, so its hints, clip, pen
  // and brush are put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(r.left(), 0, r.right(), 0);
  gradient.setColorAt(0, QColor(176, 180, 70));
  gradient.setColorAt(1, QColor(98, 104, 24));
  p.fillRect(r, gradient);
  // Without the clip, a leaf near the end would stick out below the strip, which would show on a
  // printed page. It replaces the caller's clip until restore.
  p.setClipRect(r);
  // The spacing is in painter units and does not scale with `r`: a longer strip gets more leaves,
  // while a wider one gets larger leaves.
  for (int y = 14; y < r.height(); y += 30) {
    PaintLeaf(p, QPointF(r.center().x(), r.top() + y), r.width() * 0.8, (y / 30) % 2 ? 60 : 120,
              QColor(255, 255, 192, 80));
  }
  p.restore();
}

QPixmap SideStrip(QSize size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  PaintSideStrip(p, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QPixmap AboutBackground(QSize size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  PaintTexture(p, QRect(QPoint(0, 0), size), QColor(104, 116, 38), QColor(42, 50, 12));
  PaintLeaf(p, QPointF(size.width() * 0.82, size.height() * 0.78), 120, -25,
            QColor(255, 255, 255, 16));
  return pixmap;
}

QPixmap Logo(int side) {
  QPixmap pixmap = Blank(QSize(side, side));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, side - 2, side - 2);
  // The bright centre is shifted up and left by 15 percent of the side, so the disc looks lit from
  // that corner.
  QRadialGradient disc(r.center() - QPointF(side * 0.15, side * 0.15), side * 0.7);
  disc.setColorAt(0, QColor(255, 255, 220));
  disc.setColorAt(1, QColor(214, 206, 120));
  // Pen widths follow the side but have a floor, so the lines survive in a small logo. At 70 this
  // one is about 2.3 wide.
  p.setPen(QPen(colors::kOliveDark, std::max(1.0, side / 30.0)));
  p.setBrush(disc);
  p.drawEllipse(r);
  // the dial of a scale: an arc of ticks and a needle
  const QPointF c(side / 2.0, side * 0.58);
  const qreal radius = side * 0.3;
  p.setPen(QPen(colors::kOliveDark, std::max(1.0, side / 45.0)));
  for (int i = 0; i <= 8; ++i) {
    // Nine ticks run from 27 to 153 degrees in steps of 15.75, with i = 4 pointing straight up.
    // Cosine and sine are both subtracted, so the ticks go from left to right above the centre, as
    // y grows downwards.
    const qreal angle = M_PI * (0.15 + 0.7 * i / 8.0);
    const QPointF outer(c.x() - radius * std::cos(angle), c.y() - radius * std::sin(angle));
    const QPointF inner(c.x() - radius * 0.8 * std::cos(angle),
                        c.y() - radius * 0.8 * std::sin(angle));
    p.drawLine(inner, outer);
  }
  p.setPen(QPen(QColor(170, 60, 30), std::max(1.5, side / 26.0), Qt::SolidLine, Qt::RoundCap));
  // The needle is about 0.97 of the radius long, so it crosses the ring of ticks and ends just
  // inside its outer edge.
  p.drawLine(c, QPointF(c.x() + radius * 0.55, c.y() - radius * 0.8));
  p.setBrush(colors::kOliveDark);
  p.setPen(Qt::NoPen);
  // Drawn after the needle, to cover its rounded start.
  p.drawEllipse(c, side / 22.0, side / 22.0);
  PaintLeaf(p, QPointF(side * 0.5, side * 0.82), side * 0.34, 0, colors::kOlive);
  return pixmap;
}

QPixmap ButtonPicture(Picture picture, int side, bool pressed) {
  QPixmap pixmap = Blank(QSize(side, side));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0, 0, side, side);
  // Decorations stand alone: they get no tile and fill the whole pixmap, as the inset below is
  // zero for them.
  const bool decoration =
      picture == Picture::kLeaf || picture == Picture::kScale || picture == Picture::kHeart;
  if (!decoration) {
    QColor colour = colors::kOlive;
    if (picture == Picture::kCancel || picture == Picture::kDelete || picture == Picture::kQuit) {
      colour = QColor(150, 70, 40);
    } else if (picture == Picture::kValidate || picture == Picture::kNew) {
      colour = QColor(70, 128, 40);
    }
    PaintTile(p, r, colour, pressed);
  }
  const qreal inset = decoration ? 0 : side * 0.1;
  // On a tile of side 48 the inset is 4.8, which leaves the symbol a box 38.4 wide. Pressing
  // lowers the top edge by one pixel, so the symbol appears to sink with the tile.
  PaintSymbol(p, picture, r.adjusted(inset, inset + (pressed ? 1 : 0), -inset, -inset));
  return pixmap;
}

}  // namespace app
