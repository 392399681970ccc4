// What the store would refuse is refused on the mode page, before the chart
// is printed and scanned: the pair's ninth mode, a name the pair already has,
// settings of another size, a damaged pair.
#include "WizardFixture.h"

#include <fstream>

namespace {

// Seeds the folder through the database, without the pages, then walks the wizard to the point
// where the new mode has to be turned down.
class Refusals : public WizardFixture {
protected:
    // A mode stored by an earlier run, for the fixture's printer and the
    // source of scanner A (listed then under `scannerName`).
    void StoreEarlier(const std::string& name, const platform::DevModeRecord& settings,
                      const std::string& scannerName = kScannerA)
    {
        // A store and database of its own, apart from those of the running wizard; the test
        // restarts the program afterwards so that it starts from these files.
        ProfileStore store;
        CProfileDatabase database(store);
        const PrinterInfo queue(kPrinter, kDriver, "usb://tinta");
        auto printer = database.FindPrinter(queue);
        // The first call for an empty folder makes the printer; later calls find it again, so
        // their modes gather under one printer.
        if (!printer) printer = std::make_shared<CPrinterNode>(kPrinter);
        printer->SetDriver(kDriver);
        auto scanner = std::make_shared<CScannerNode>(scannerName);
        // The source stays "pnm:0" whatever scannerName says, which is how a scanner listed under
        // an earlier name still counts as the same pair.
        scanner->SetSourceName("pnm:0");
        auto mode = std::make_shared<CModeNode>(name);
        Profile::Record record {};
        Profile& profile = mode->chart.GetProfile();
        profile.Create(3, 9);
        ASSERT_TRUE(profile.SetRecord(record.data(), record.size()));
        mode->SetDevMode(settings);
        ScannerHandle handle(std::make_unique<FunctionScanner>(8, 8, IntPair(120), [](int, std::vector<Rgb>&) {}));
        const StoreResult stored = database.CreateMode(printer, scanner, mode, handle);
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(stored) << stored.Reason();
    }
    platform::DevModeRecord QueueSettings() { return *spooler_.DefaultDevMode(kPrinter); }

    // Through the pages to the mode page's Next with `name`.
    void NameNewMode(const std::string& name)
    {
        ChooseAdd();
        Next();
        Next();
        ChooseScanner(kScannerA);
        Next();
        NameMode(name);
        // This last Next is the one to be refused, so the mode page should still be active when
        // the helper returns.
        Next();
    }
};

}

TEST_F(Refusals, WhatTheStoreWouldRefuseIsRefusedBeforePrinting)
{
    struct Case {
        const char* what;
        // Runs on an emptied folder, before the program is started again.
        std::function<void()> before;
        std::string name;
        std::string message;
    };
    const Case cases[] = {
        { "the pair's ninth mode",
          [this] {
              // Stores M0 to M7, eight modes, which is the limit the message names. "Noveno" is a
              // new name, so only the count can cause the refusal.
              for (int i = 0; i < 8; ++i) StoreEarlier("M" + std::to_string(i), QueueSettings());
          },
          "Noveno", "Este escáner ya tiene 8 modos con esta impresora; borre uno antes de crear otro." },
        { "a name the pair has under the scanner's earlier name",
          [this] { StoreEarlier("Normal", QueueSettings(), "SANE: pnm:0 (antes)"); }, "Normal",
          "Ya existe un nombre de mod Normal. Por favor, entre otro nombre de modo." },
        { "settings of another size", [this] { StoreEarlier("Otro", platform::DevModeRecord("Otra", 1, 300)); },
          "Normal",
          "La configuración de la impresora no tiene el tamaño de la de los otros modos de este escáner; créelo con "
          "la misma impresora y el mismo controlador." },
        { "a damaged pair",
          [this] {
              // Two modes are needed for the counts to disagree: after the cut the message reports
              // 2 names but 1 profile.
              StoreEarlier("Uno", QueueSettings());
              StoreEarlier("Dos", QueueSettings());
              for (const auto& folder : std::filesystem::directory_iterator(Root()))
                  for (const auto& file : std::filesystem::directory_iterator(folder))
                      if (file.path().extension() == ".dat" && file.path().filename() != "caps.dat")
                          std::filesystem::resize_file(file.path(), 2443);
          },
          "Normal",
          "Los archivos de los modos de este escáner con esta impresora están dañados: hay 2 nombres de modo pero 1 "
          "perfil. Para repararlos, borre este escáner de esta impresora con «Eliminar un Modo de Perfil de "
          "Corrección de Color»; después podrá crear sus modos de nuevo." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with no stored modes, or those of the case before would add to the
        // count and the names.
        std::filesystem::remove_all(folder_.Path() / "data");
        c.before();
        RestartProgram();
        // Cleared after the restart, so the comparison below sees only what the walk through the
        // pages reports.
        messages_.clear();
        NameNewMode(c.name);
        EXPECT_EQ(Active()->TemplateId(), CModePage::kTemplate);
        // Comparing the whole list also proves that the refusal is reported once and nothing else
        // is.
        EXPECT_EQ(messages_, std::vector<std::string> { c.message });
        // A refused mode must not be left in the shared data, where the later pages would find it.
        EXPECT_FALSE(app_->Data().mode);
    }
}
