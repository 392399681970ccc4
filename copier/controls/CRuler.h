#pragma once
// The scales along the preview's top and left edges: a grooved band with
// graduations and numbers in inches, centimeters, points or picas, and an
// inverted marker line that follows the mouse. CHorzRuler and CVertRuler
// supply the axis; the plain CRuler is a corner box with the unit's
// abbreviation.
#include <QFont>
#include <QPainter>
#include <QSize>
#include <QWidget>

#include "RulerScale.h"

class CRuler : public QWidget {
    Q_OBJECT
public:
    explicit CRuler(QWidget* parent = nullptr);

    // Places the ruler at the rectangle's top-left corner, its length along the
    // rectangle and its thickness from the font. A font size below 4 or an
    // empty face keeps the current one.
    void Create(const QRect& rect, QWidget* parent, int fontSize = 9, const QString& face = {});

    void SetUnits(int unit);
    void SetScale(QSize logical, QSize device);
    void SetOrigin(int origin);
    void SetSnap(int stepTenths, bool gridShown);
    void EnableSnap(bool on);
    void SetLength(int length);
    void SetTracker(bool show, int position);
    QString GetUnitName(bool abbreviation) const;
    int GetUnitExtent(bool numbered) const { return Scale().GetUnitExtent(numbered); }
    int GetThickness() const { return thickness_ + kGrooveOffset + 7; }
    int Thickness() const { return thickness_; }
    RulerScale Scale() const;
    const RulerMarker& Marker() const { return marker_; }

    // The window's size across and along its direction (0 for the corner
    // box, which has none).
    int GetAcrossSize() const;
    int GetAlongSize() const;
    // The merged division list of this ruler's unit (count 0), or of the
    // given divisions, scaled; answers the number of entries (0 with no
    // divisions) and gives back their product.
    int BuildDivisions(std::vector<int>& list, int* product, int scale, int count = 0,
                       const int* divisions = nullptr) const;

    virtual QSize GetDirection() const { return { 0, 0 }; }
    virtual int GetLogicalExtent() const { return 0; }
    virtual int GetDeviceExtent() const { return 0; }

protected:
    static constexpr int kGrooveOffset = 3;
    virtual void DrawLineAlong(QPainter&, int /*across*/, int /*from*/) { }
    virtual void DrawLineAcross(QPainter&, int /*along*/, int /*from*/) { }
    virtual void DrawTickMark(QPainter&, int /*along*/, int /*from*/, int /*to*/) { }
    virtual void DrawLabel(QPainter& painter, int along, int across, const QString& text);
    virtual int AlongSize() const { return width(); }
    void paintEvent(QPaintEvent*) override;

    QSize logical_ { 1440, 1440 };
    QSize device_ { 1440, 1440 };

private:
    void DrawTicks(QPainter& painter, int nearPixel, int farPixel);
    void DrawGridMarks(QPainter& painter, int nearPixel, int farPixel);
    void Changed();

    int unit_ = kInches;
    int thickness_ = 15;
    int length_ = 0;
    int origin_ = 0;
    int snapStep_ = 7200;
    bool snapping_ = false;
    bool gridShown_ = false;
    int fontSize_ = 9;
    QString face_ = QStringLiteral("Arial");
    QFont font_;
    RulerMarker marker_;
};

class CHorzRuler : public CRuler {
    Q_OBJECT
public:
    using CRuler::CRuler;
    QSize GetDirection() const override { return { 1, 0 }; }
    int GetLogicalExtent() const override { return logical_.width(); }
    int GetDeviceExtent() const override { return device_.width(); }

protected:
    void DrawLineAlong(QPainter& painter, int across, int from) override;
    void DrawLineAcross(QPainter& painter, int along, int from) override;
    void DrawTickMark(QPainter& painter, int along, int from, int to) override;
};

class CVertRuler : public CRuler {
    Q_OBJECT
public:
    using CRuler::CRuler;
    QSize GetDirection() const override { return { 0, 1 }; }
    int GetLogicalExtent() const override { return logical_.height(); }
    int GetDeviceExtent() const override { return device_.height(); }

protected:
    void DrawLineAlong(QPainter& painter, int across, int from) override;
    void DrawLineAcross(QPainter& painter, int along, int from) override;
    void DrawTickMark(QPainter& painter, int along, int from, int to) override;
    void DrawLabel(QPainter& painter, int along, int across, const QString& text) override;
    int AlongSize() const override { return height(); }
};
