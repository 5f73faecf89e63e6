#include "dashboard/DictationListDelegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "dashboard/DashboardStyle.h"
#include "dashboard/DictationList.h"
#include "dashboard/DictationListView.h"
#include "dashboard/Symbol.h"

namespace {

constexpr int kIcon = 15;

QTextOption wrapping() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The text as a layout draws it: QTextLayout breaks lines only at U+2028, so every line break
// of the record becomes one.
QString layoutText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// Lays out the text at the width; the layout's height in pixels, rounded up.
qreal layOut(QTextLayout& layout, qreal width) {
    layout.setTextOption(wrapping());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

}  // namespace

DictationListDelegate::DictationListDelegate(DictationList* list)
    : QStyledItemDelegate(list),
      m_list(list),
      m_textFont(DashboardStyle::font(DashboardStyle::kBody)),
      m_timeFont(DashboardStyle::monospaced(12)),
      m_timingFont(DashboardStyle::font(DashboardStyle::kCaption2)),
      m_headerFont(DashboardStyle::font(DashboardStyle::kCaption, QFont::DemiBold)) {
    m_timeLine = int(std::ceil(QFontMetricsF(m_timeFont).height()));
    m_timingLine = int(std::ceil(QFontMetricsF(m_timingFont).height()));
    const QFontMetricsF text(m_textFont);
    m_textLine = text.lineSpacing();
    // The estimate's average advance, from ordinary running text.
    const QString sample = QStringLiteral(
        "Please send the quarterly figures to the team before Friday and remind everyone.");
    m_averageAdvance = text.horizontalAdvance(sample) / sample.size();
}

int DictationListDelegate::textWidth(int rowWidth) {
    return qMax(40, rowWidth - 2 * kPaddingH - kTimeWidth - 2 * kSpacing - kActionsWidth);
}

int DictationListDelegate::headerHeight() const {
    return 2 * kHeaderPaddingV + int(std::ceil(QFontMetricsF(m_headerFont).height()));
}

void DictationListDelegate::setRowWidth(int width) {
    if (width == m_rowWidth) {
        return;
    }
    m_rowWidth = width;
    m_heights.clear();
}

int DictationListDelegate::textHeight(const QString& text) const {
    QTextLayout layout(layoutText(text), m_textFont);
    return int(std::ceil(layOut(layout, textWidth(m_rowWidth))));
}

int DictationListDelegate::estimatedTextHeight(const QString& text) const {
    // Each line at least one; no copy of a text without line breaks.
    const QString laidOut = layoutText(text);
    const int width = textWidth(m_rowWidth);
    qreal lines = 0;
    for (qsizetype start = 0;;) {
        const qsizetype end = laidOut.indexOf(QChar::LineSeparator, start);
        const qsizetype length = (end < 0 ? laidOut.size() : end) - start;
        lines += std::max(1.0, std::ceil(length * m_averageAdvance / width));
        if (end < 0) {
            break;
        }
        start = end + 1;
    }
    return int(std::ceil(lines * m_textLine));
}

void DictationListDelegate::measure(const Dictation& record) {
    if (!m_heights.contains(record.id)) {
        m_heights.insert(record.id, textHeight(record.text));
    }
}

int DictationListDelegate::contentHeight(int text, bool timing) const {
    const int column = text + (timing ? kTimingSpacing + m_timingLine : 0);
    return 2 * kPaddingV + std::max({column, kButton, m_timeLine}) + 1;  // + the divider
}

int DictationListDelegate::recordHeight(const Dictation& record) const {
    const auto it = m_heights.constFind(record.id);
    const int text = it != m_heights.cend() ? *it : estimatedTextHeight(record.text);
    return contentHeight(text, record.transcribeMs.has_value());
}

QSize DictationListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const DictationListView* model = m_list->pageModel();
    const DictationListView::Row& row = model->row(index.row());
    int height =
        row.kind == DictationListView::RowKind::header ? headerHeight() : recordHeight(row.record);
    if (index.row() == model->rowCount() - 1) {
        height += kBottomPadding;
    }
    return QSize(m_rowWidth, height);
}

DictationListDelegate::RecordGeometry DictationListDelegate::recordGeometry(
    const QRect& row, const Dictation& record) const {
    RecordGeometry g;
    const int top = row.top() + kPaddingV;
    g.time = QRect(row.left() + kPaddingH, top, kTimeWidth, m_timeLine);
    const int actions = row.right() + 1 - kPaddingH - kActionsWidth;
    g.copy = QRect(actions, top, kButton, kButton);
    g.trash = QRect(actions + kButton + kButtonSpacing, top, kButton, kButton);
    const int textLeft = g.time.right() + 1 + kSpacing;
    const auto it = m_heights.constFind(record.id);
    const int text = it != m_heights.cend() ? *it : estimatedTextHeight(record.text);
    g.text = QRect(textLeft, top, textWidth(m_rowWidth), text);
    if (record.transcribeMs) {
        g.timing =
            QRect(textLeft, g.text.bottom() + 1 + kTimingSpacing, g.text.width(), m_timingLine);
    }
    return g;
}

DictationListDelegate::Button DictationListDelegate::buttonAt(const QRect& row,
                                                              const Dictation& record,
                                                              const QPoint& point) const {
    const RecordGeometry g = recordGeometry(row, record);
    if (g.copy.contains(point)) {
        return Button::copy;
    }
    if (g.trash.contains(point)) {
        return Button::trash;
    }
    return Button::none;
}

void DictationListDelegate::setPressed(const QUuid& id, Button button) {
    m_pressedID = id;
    m_pressedButton = button;
}

void DictationListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const DictationListView* model = m_list->pageModel();
    const DictationListView::Row& row = model->row(index.row());
    const QPalette& palette = option.palette;
    QRect rect = option.rect;
    if (index.row() == model->rowCount() - 1) {
        rect.setHeight(rect.height() - kBottomPadding);
    }
    painter->save();
    if (row.kind == DictationListView::RowKind::header) {
        // Opaque, so a pinned header hides the rows scrolling under it.
        painter->fillRect(rect, palette.color(QPalette::Window));
        painter->setFont(m_headerFont);
        painter->setPen(DashboardStyle::secondary(palette));
        painter->drawText(rect.adjusted(kPaddingH, kHeaderPaddingV, -kPaddingH, -kHeaderPaddingV),
                          Qt::AlignLeft | Qt::AlignVCenter, model->dayTitle(row.day));
        painter->restore();
        return;
    }

    const Dictation& record = row.record;
    const bool hovered = m_list->showsActions(record.id);
    if (hovered) {
        QColor tint = palette.color(QPalette::WindowText);
        tint.setAlphaF(0.04f);
        painter->fillRect(rect.adjusted(0, 0, 0, -1), tint);
    }
    const RecordGeometry g = recordGeometry(rect, record);

    painter->setFont(m_timeFont);
    painter->setPen(DashboardStyle::secondary(palette));
    painter->drawText(g.time, Qt::AlignLeft | Qt::AlignTop, model->timeText(record));

    if (m_list->selectingRecord() != record.id) {
        painter->setPen(palette.color(QPalette::Text));
        paintedLayout(record).draw(painter, g.text.topLeft());
    }
    if (const auto timing = record.timingSummary()) {
        painter->setFont(m_timingFont);
        painter->setPen(DashboardStyle::tertiary(palette));
        painter->drawText(g.timing, Qt::AlignLeft | Qt::AlignTop, *timing);
    }

    // The buttons exist only for the row under the pointer (or the keyboard's current row);
    // elsewhere they are not drawn and do not take clicks.
    if (hovered) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        const auto button = [&](const QRect& area, const QString& symbol, Button which) {
            if (m_pressedID == record.id && m_pressedButton == which) {
                QColor pressed = palette.color(QPalette::WindowText);
                pressed.setAlphaF(0.12f);
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(pressed);
                painter->drawRoundedRect(area, 5, 5);
            }
            const QColor colour =
                which == Button::trash ? DashboardStyle::red() : DashboardStyle::secondary(palette);
            const QPixmap icon = Symbol::pixmap(symbol, kIcon, colour, ratio);
            painter->drawPixmap(area.center().x() - kIcon / 2 + 1,
                                area.center().y() - kIcon / 2 + 1, icon);
        };
        button(g.copy, QStringLiteral("doc.on.doc"), Button::copy);
        button(g.trash, QStringLiteral("trash"), Button::trash);
    }

    // Opaque and filled: a translucent pen is the slow path of the raster engine.
    const QColor background = palette.color(QPalette::Window);
    const QColor quaternary = DashboardStyle::quaternary(palette);
    const QColor line = QColor::fromRgbF((background.redF() + quaternary.redF()) / 2,
                                         (background.greenF() + quaternary.greenF()) / 2,
                                         (background.blueF() + quaternary.blueF()) / 2);
    painter->fillRect(QRect(rect.left() + kPaddingH, rect.bottom(), rect.width() - kPaddingH, 1),
                      line);
    painter->restore();
}

const QTextLayout& DictationListDelegate::paintedLayout(const Dictation& record) const {
    const int width = textWidth(m_rowWidth);
    const QString text = layoutText(record.text);
    if (QTextLayout* cached = m_layouts.object(record.id);
        cached && cached->lineCount() > 0 && cached->text() == text && m_layoutWidth == width) {
        return *cached;
    }
    if (m_layoutWidth != width) {
        m_layouts.clear();
        m_layoutWidth = width;
    }
    auto* layout = new QTextLayout(text, m_textFont);
    layOut(*layout, width);
    m_layouts.insert(record.id, layout);
    return *layout;
}
