/*
 * Loads a button's pictures and two sets of masks, then picks among them by its current state.
 * Painting uses images_ and masks_, while clicks and the widget's region follow CurrentHitMask(),
 * which prefers hitMasks_ and falls back to the up drawing mask. Code that changes the pushed look
 * or the focus has to call UpdateShape() afterwards, or the region stays that of the previous
 * state. The toggle variant keeps its own flag and flips it at the press.
 */
#include "CMaskButton.h"

#include "ControlBackground.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "CResourceDib.h"
#include "SkinImage.h"

namespace {

QString IdName(unsigned id) { return id == 0 ? QString() : CResourceDib::NameOf(id); }

// Turns the exception of CResourceDib into false. On failure the target keeps its old picture, as
// the assignment comes after the throwing constructor.
bool LoadPicture(const QString& name, QImage& into)
{
    try {
        into = CResourceDib(name).Image();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

CMaskButton::CMaskButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::StrongFocus); }

bool CMaskButton::AutoLoad(const QString& windowText)
{
    setText(windowText);
    LoadBitmaps(windowText + QStringLiteral("U"), windowText + QStringLiteral("D"), windowText + QStringLiteral("F"),
                windowText + QStringLiteral("X"));
    // The load results are ignored; what counts is whether images_[Up] holds a picture, so the
    // text OK still succeeds with no OKD.
    if (images_[Up].isNull()) return false;
    SizeToContent();
    LoadMasks(windowText + QStringLiteral("UM"), windowText + QStringLiteral("DM"), windowText + QStringLiteral("FM"),
              windowText + QStringLiteral("XM"));
    LoadHitMasks(windowText + QStringLiteral("UHM"), windowText + QStringLiteral("DHM"),
                 windowText + QStringLiteral("FHM"), windowText + QStringLiteral("XHM"));
    return true;
}

bool CMaskButton::SubclassDlgItem(int controlId, QWidget* parent)
{
    if (!parent) return false;
    QWidget* control = nullptr;
    // An absent property converts to 0, so isValid() keeps untagged children from matching id 0.
    // The walk does not stop at a match, so among duplicates the last child wins.
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != this && child->property("controlId").toInt() == controlId
            && child->property("controlId").isValid())
            control = child;
    if (!control) return false;
    QString text = control->windowTitle();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    setParent(parent);
    setGeometry(control->geometry());
    setControlId(controlId);
    setProperty("controlId", controlId);
    stackUnder(control);
    // Read before hide() changes it; isVisibleTo() gives the control's own visibility even while
    // the parent is not yet shown.
    const bool visible = control->isVisibleTo(parent);
    control->hide();
    control->deleteLater();
    setVisible(visible);
    return AutoLoad(text);
}

bool CMaskButton::LoadBitmapsById(unsigned up, unsigned down, unsigned focus, unsigned disabled)
{
    return LoadBitmaps(IdName(up), IdName(down), IdName(focus), IdName(disabled));
}

bool CMaskButton::LoadBitmaps(const QString& up, const QString& down, const QString& focus, const QString& disabled)
{
    const std::array<QString, 4> names = { up, down, focus, disabled };
    bool ok = LoadPicture(up, images_[Up]);
    for (int state = Down; state <= Disabled && ok; ++state)
        if (!names[state].isEmpty()) ok = LoadPicture(names[state], images_[state]);
    update();
    return ok;
}

// Empties the set first, so a failed up mask leaves none of the old masks behind. After that a
// missing state mask makes the answer false but the others are still tried, unlike LoadBitmaps(),
// which stops at the first failure.
bool CMaskButton::LoadMaskSet(std::array<QImage, 4>& set, const std::array<QString, 4>& names)
{
    set = {};
    if (!LoadPicture(names[Up], set[Up])) {
        UpdateShape();
        return false;
    }
    bool ok = true;
    for (int state = Down; state <= Disabled; ++state)
        if (!names[state].isEmpty() && !LoadPicture(names[state], set[state])) ok = false;
    UpdateShape();
    update();
    return ok;
}

bool CMaskButton::LoadMasks(const QString& up, const QString& down, const QString& focus, const QString& disabled)
{
    return LoadMaskSet(masks_, { up, down, focus, disabled });
}

bool CMaskButton::LoadHitMasks(const QString& up, const QString& down, const QString& focus, const QString& disabled)
{
    return LoadMaskSet(hitMasks_, { up, down, focus, disabled });
}

bool CMaskButton::LoadMasksById(unsigned up, unsigned down, unsigned focus, unsigned disabled)
{
    return LoadMasks(IdName(up), IdName(down), IdName(focus), IdName(disabled));
}

bool CMaskButton::LoadHitMasksById(unsigned up, unsigned down, unsigned focus, unsigned disabled)
{
    return LoadHitMasks(IdName(up), IdName(down), IdName(focus), IdName(disabled));
}

void CMaskButton::SizeToContent()
{
    if (!images_[Up].isNull()) resize(images_[Up].size());
}

QSize CMaskButton::sizeHint() const { return images_[Up].isNull() ? QSize(16, 16) : images_[Up].size(); }

// Later choices override earlier ones: up drawing mask, up hit mask, then the pushed or focused
// hit mask if loaded. Null means the button is its plain rectangle.
const QImage* CMaskButton::CurrentHitMask() const
{
    const QImage* mask = nullptr;
    if (!masks_[Up].isNull()) mask = &masks_[Up];
    if (!hitMasks_[Up].isNull()) mask = &hitMasks_[Up];
    if (isDown() && !hitMasks_[Down].isNull())
        mask = &hitMasks_[Down];
    else if (hasFocus() && !hitMasks_[Focus].isNull())
        mask = &hitMasks_[Focus];
    return mask;
}

bool CMaskButton::HitTest(QPoint point) const
{
    if (point.x() < 0 || point.y() < 0) return false;
    const QImage* mask = CurrentHitMask();
    if (!mask) return rect().contains(point);
    return MaskPixelIsBlack(*mask, point.x(), point.y());
}

bool CMaskButton::hitButton(const QPoint& pos) const { return HitTest(pos); }

// The region set here bounds painting as well as mouse input, so a hit mask smaller than the
// picture also crops it.
void CMaskButton::UpdateShape()
{
    const QImage* mask = CurrentHitMask();
    if (mask)
        setMask(RegionFromMask(*mask));
    else
        clearMask();
}

void CMaskButton::mouseMoveEvent(QMouseEvent* event)
{
    // Off the shape the pushed look goes; the button's own handling is skipped.
    if (!HitTest(event->position().toPoint())) {
        if (isDown()) {
            setDown(false);
            UpdateShape();
        }
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
    UpdateShape();
}

void CMaskButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    UpdateShape();
}

void CMaskButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    UpdateShape();
}

void CMaskButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

// Pushed wins over focused, and focused over disabled; a state without a picture passes to the
// next and ends at Up.
void CMaskButton::paintEvent(QPaintEvent*)
{
    int state = Up;
    if (isDown() && !images_[Down].isNull())
        state = Down;
    else if (hasFocus() && !images_[Focus].isNull())
        state = Focus;
    else if (ShowsDisabled(*this) && !images_[Disabled].isNull())
        state = Disabled;
    const QImage& mask = !masks_[state].isNull() ? masks_[state] : masks_[Up];
    QPainter painter(this);
    DrawMasked(painter, QPoint(0, 0), images_[state], mask);
}

CToggleMaskButton::CToggleMaskButton(QWidget* parent) : CMaskButton(parent) { setFocusPolicy(Qt::NoFocus); }

void CToggleMaskButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    toggled_ = !toggled_;
    setDown(toggled_);
    UpdateShape();
    // Queued, so receivers run after the press is finished; with this as context the call is
    // dropped if the button is destroyed first. The lambda reads toggled_ when it runs, not when
    // it is posted.
    QMetaObject::invokeMethod(
        this, [this] { emit clicked(toggled_); }, Qt::QueuedConnection);
}

// The second press of a fast pair arrives as a double click; unless it is passed on, two quick
// clicks would toggle once.
void CToggleMaskButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// The base class would raise the button here and undo the toggled look.
void CToggleMaskButton::mouseReleaseEvent(QMouseEvent*) { }
