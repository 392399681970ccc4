/*
 * Gives a tab page its fixed size, painted background, labels and common keys. The constructor
 * only stores the skin's id; the picture is read when LoadSkin is called, and until then, or after
 * a failed load, paintEvent fills the page with black.
 */
#include "TabPageBase.h"

#include "CResourceDib.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

#include <stdexcept>

TabPageBase::TabPageBase(unsigned skinId, QWidget* parent) : QWidget(parent), skinId_(skinId)
{
    resize(kPageWidth, kPageHeight);
    // Qt no longer clears the page before painting, so paintEvent has to cover the whole exposed
    // area, with or without a skin.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Alt+Q reaches the page whichever of its controls has the focus.
    auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Q), this);
    close->setContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QShortcut::activated, this, &TabPageBase::closeRequested);
}

bool TabPageBase::LoadSkin()
{
    // A picture that cannot be loaded throws; the exception stops here and becomes a null image,
    // which the return value reports.
    try {
        skin_ = CResourceDib(skinId_).Image().convertToFormat(QImage::Format_RGB32);
    } catch (const std::exception&) {
        skin_ = QImage();
    }
    return !skin_.isNull();
}

QFont TabPageBase::PageFont(int pixelHeight)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Light);
    return font;
}

QLabel* TabPageBase::MakeLabel(const QString& text, QPoint at)
{
    auto* label = new QLabel(text, this);
    label->setFont(PageFont(10));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // One line in the 13 pixels above the control it names.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The width is measured once, so the font must be set before this. A later, longer text would
    // be cut off.
    label->setGeometry(at.x(), at.y(), label->sizeHint().width(), 13);
    return label;
}

void TabPageBase::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (skin_.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Source and target use the same rectangle, so only the exposed part is copied and the skin
    // stays aligned with the page.
    p.drawImage(event->rect().topLeft(), skin_, event->rect());
}

// Enter and Esc are the page's and do nothing: they never reach the form.
void TabPageBase::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // An accepted key event is not passed on to the parent widget.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
