// Qt's own texts in the boxes of both programs come in Spanish.

#include "platform/QtTranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

TEST(QtTranslations, TheBoxesButtonsAndDetailsAreSpanish)
{
    // Stops the test here when the translations cannot be installed, because the checks below
    // would then only look at untranslated texts.
    ASSERT_TRUE(platform::InstallSpanishQtTranslations(*QCoreApplication::instance()))
        << "Qt's Spanish translations are missing: install qt6-translations-l10n";
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Copiva"), QStringLiteral("texto"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Detailed text makes QMessageBox add a button of its own for showing it, which is labelled by
    // Qt as well.
    box.setDetailedText(QStringLiteral("detalles"));
    QStringList texts;
    // Qt marks a keyboard shortcut with &, so "&Aceptar" must become "Aceptar" before the exact
    // comparisons below.
    for (QAbstractButton* button : box.buttons()) texts << button->text().remove(QLatin1Char('&'));
    EXPECT_TRUE(texts.contains(QStringLiteral("Aceptar"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancelar"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Show Details..."))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("OK")));
}

}
