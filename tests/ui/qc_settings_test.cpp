// "Set QC": the qualitative targets loaded and saved by the station.
#include "desk_fixture.h"
#include "platform/files.h"
#include "ui/qc_settings/qc_settings_window.h"

#include <QBrush>
#include <QPushButton>
#include <QTableView>

namespace gelmira::test {

namespace {

// Columns 0 to 10 descriptive or never compared, 11 and 12 two tests.
TextTable targets() {
    // The first row holds the titles; columns 11 and 12 carry the tests. Each tube row keeps "0"
    // in every other column.
    TextTable t;
    std::vector<std::string> titles(13, "");
    titles[1] = "Label";
    titles[11] = "Anti-D";
    titles[12] = "Anti-C";
    t.appendRow(titles);
    // The Anti-D targets are 3, 0, 0, 2 and the Anti-C targets are 1, 0, 0, 2, so the column
    // maxima are 3 and 2.
    const char* d[] = {"3", "0", "0", "2"};
    const char* c[] = {"1", "0", "0", "2"};
    for (int tube = 0; tube < 4; ++tube) {
        std::vector<std::string> row(13, "0");
        row[1] = "Tube " + std::to_string(tube + 1);
        row[11] = d[tube];
        row[12] = c[tube];
        t.appendRow(row);
    }
    return t;
}

TextTable qualitative() {
    // The qualitative workbook copies the title row. Each tube row leaves columns 0 to 7 empty
    // except the label in column 1, and puts "-" in columns 8 to 12.
    TextTable t;
    t.appendRow(targets().rows()[0]);
    for (int tube = 1; tube <= 4; ++tube) {
        std::vector<std::string> row(13, "-");
        for (int c = 0; c < 8; ++c)
            row[size_t(c)] = "";
        row[1] = "Tube " + std::to_string(tube);
        t.appendRow(row);
    }
    return t;
}

} // namespace

class QcSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // init runs before each test: it builds a fresh desk and both workbooks, then opens Set QC and
    // waits for the station to load it.
    void init() {
        desk_ = std::make_unique<Desk>();
        writeXls(desk_->home / "QC_Target.xls", targets());
        writeXls(desk_->home / "QC_Target_qual.xls", qualitative());
        QVERIFY(desk_->startPolling());
        window_ = &desk_->window->qcSettingsWindow();
        // The spy is created before the action is triggered, so the load cannot be missed.
        QSignalSpy loaded(window_, &QcSettingsWindow::loaded);
        desk_->window->form().setQcAction->trigger();
        QVERIFY(loaded.wait(20000));
        QVERIFY(window_->isVisible());
        QCOMPARE(window_->windowTitle(), QString("QC Setings:"));
    }
    // The desk is destroyed after each test, which also destroys the window that window_ points
    // to.
    void cleanup() { desk_.reset(); }

    void theTableShowsTheLabelAndTheTestColumns() {
        QcSettingsModel& model = window_->model();
        QCOMPARE(model.rowCount(), 4);    // the tube rows, not the row of maxima
        // Model columns 1 to 5 map to sheet columns 8 to 12, so model column 4 is sheet column 11
        // (Anti-D) and model column 5 is sheet column 12 (Anti-C).
        QCOMPARE(model.columnCount(), 6); // the label and columns I to M
        QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Anti-D"));
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString("Tube 1"));
        QCOMPARE(model.data(model.index(0, 4), Qt::DisplayRole).toString(), QString("-"));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 4)) & Qt::ItemIsEditable);
    }

    void saveRefusesBadCellsWithOneMessageAndColoursThem() {
        QcSettingsModel& model = window_->model();
        const std::string before = readFile(desk_->home / "QC_Target.xls");
        // "x" and an empty value are both outside "+" and "-", and setData accepts them; they are
        // refused only on save.
        QVERIFY(model.setData(model.index(0, 4), "x", Qt::EditRole));
        QVERIFY(model.setData(model.index(1, 5), "", Qt::EditRole));
        QSignalSpy saved(window_, &QcSettingsWindow::saved);
        QTest::mouseClick(window_->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QVERIFY(saved.wait(20000));
        QVERIFY(!saved.first()[0].toBool());

        QMessageBox* message = desk_->box("stationMessage");
        QVERIFY(message);
        // A single message lists each bad cell by tube label and test title.
        QCOMPARE(message->text(), QString("Valeur différente de + ou - (A corriger)\n"
                                          "Tube 1: Anti-D\nTube 2: Anti-C"));
        QCOMPARE(desk_->window->openMessageCount(), 1);
        QCOMPARE(model.data(model.index(0, 4), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        QCOMPARE(model.data(model.index(1, 5), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        QCOMPARE(model.data(model.index(0, 5), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(Qt::white));
        // A refused save leaves the target workbook byte for byte unchanged.
        QCOMPARE(readFile(desk_->home / "QC_Target.xls"), before);
        QVERIFY(window_->isVisible());
    }

    void saveWritesTheColumnMaximaForPlusAndZeroForMinus() {
        QcSettingsModel& model = window_->model();
        QVERIFY(model.setData(model.index(1, 4), "+", Qt::EditRole)); // tube 2, Anti-D
        QVERIFY(model.setData(model.index(2, 5), "+", Qt::EditRole)); // tube 3, Anti-C
        QSignalSpy saved(window_, &QcSettingsWindow::saved);
        QTest::mouseClick(window_->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QVERIFY(saved.wait(20000));
        QVERIFY(saved.first()[0].toBool());

        // Read back from the file by the workbook reader.
        const TextTable written = readXls(desk_->home / "QC_Target.xls");
        // Tube 2 is row 2 of the sheet. "+" on Anti-D writes that column's largest target, which
        // is the 3 of tube 1.
        QCOMPARE(written.cell(2, 11), std::string("3")); // the largest Anti-D target
        // "+" on Anti-C for tube 3 writes 2, the largest of 1, 0, 0, 2.
        QCOMPARE(written.cell(3, 12), std::string("2")); // the largest Anti-C target
        // Tube 1's Anti-D was 3 in the targets; its "-" in the qualitative sheet now writes 0.
        QCOMPARE(written.cell(1, 11), std::string("0")); // "-"
        QCOMPARE(written.cell(4, 12), std::string("0"));
        QCOMPARE(written.cell(1, 1), std::string("Tube 1")); // other cells kept
        QCOMPARE(written.cell(0, 11), std::string("Anti-D"));
        // The qualitative workbook itself is not written.
        QCOMPARE(readXls(desk_->home / "QC_Target_qual.xls"), qualitative());
    }

    void reloadDropsEditsAndExitHides() {
        QcSettingsModel& model = window_->model();
        QVERIFY(model.setData(model.index(0, 4), "+", Qt::EditRole));
        QSignalSpy loaded(window_, &QcSettingsWindow::loaded);
        // Reload loads the saved state again, so the unsaved "+" goes back to "-".
        QTest::mouseClick(window_->findChild<QPushButton*>("reloadButton"), Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
        QCOMPARE(model.data(model.index(0, 4), Qt::DisplayRole).toString(), QString("-"));
        QTest::mouseClick(window_->findChild<QPushButton*>("exitButton"), Qt::LeftButton);
        QVERIFY(window_->isHidden());
    }

private:
    // desk_ owns the whole fixture for one test.
    std::unique_ptr<Desk> desk_;
    // window_ points into desk_'s window and does not own it; it is only valid between init and
    // cleanup.
    QcSettingsWindow* window_ = nullptr;
};

} // namespace gelmira::test

QTEST_MAIN(gelmira::test::QcSettingsTest)
#include "qc_settings_test.moc"
