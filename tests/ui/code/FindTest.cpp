// The find pattern and Find All against grep on the sample sources, the find dialog's searches, and the find results window.
#include "ui/code/FindReplaceDialog.h"
#include "ui/code/FindResultsWindow.h"
#include "ui/code/TextSearch.h"

#include "foundation/SettingsStore.h"
#include "ui/framework/StatusBar.h"
#include "tests/support/MissingTool.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One line of grep -n: its number and its text.
struct GrepLine {
    int line;
    QString text;
    // Compares number and text, which lets EXPECT_EQ compare whole vectors of rows, order
    // included.
    bool operator==(const GrepLine &o) const { return line == o.line && text == o.text; }
};

// googletest finds this operator through the namespace of GrepLine, so it has to stay beside the
// type for a failure to print rows such as "12:int x;" instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const GrepLine &l)
{
    return os << l.line << ':' << l.text.toStdString();
}

QStringList SampleSources()
{
    QStringList files;
    QDirIterator it(QStringLiteral(TAVIX_SOURCE_DIR "/samples"), {QStringLiteral("*.c"), QStringLiteral("*.h"),
                                                                   QStringLiteral("*.S")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The directory iterator promises no order; sorting makes the files run in the same order each
    // time.
    files.sort();
    return files;
}

// grep -n with the flags on one file; false when grep did not run.
bool Grep(const QStringList &flags, const QString &pattern, const QString &file, std::vector<GrepLine> *lines)
{
    QProcess grep;
    // -e lets a pattern start with a dash, and -- does the same for the file name. With a single
    // file grep prints no name, so a row starts with its line number.
    grep.start(QStringLiteral("grep"), QStringList(flags) << QStringLiteral("-n") << QStringLiteral("-e") << pattern
                                                         << QStringLiteral("--") << file);
    // Exit code 1 means that no line matched, which is a valid empty result. Only higher codes, a
    // crash or a run over ten seconds count as grep not having run.
    if (!grep.waitForFinished(10000) || grep.exitStatus() != QProcess::NormalExit || grep.exitCode() > 1)
        return false;
    const QString out = QString::fromUtf8(grep.readAllStandardOutput());
    // A matching blank line still gives a row such as "5:", so skipping empty parts drops only the
    // piece after the last line feed.
    for (const QString &row : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = row.indexOf(QLatin1Char(':'));
        lines->push_back({row.left(colon).toInt(), row.mid(colon + 1)});
    }
    return true;
}

// Searches one file and returns the rows in the form Grep gives, so that the two can be compared
// directly. The full results, with column and length, go to the optional last argument.
std::vector<GrepLine> Ours(const QString &file, const QString &text, const FIND_OPTIONS &options,
                           QVector<FIND_RESULT> *results = nullptr)
{
    QVector<FIND_RESULT> found;
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    TextSearch::FindInText(QString::fromUtf8(f.readAll()), TextSearch::BuildPattern(text, options), 0, found);
    std::vector<GrepLine> lines;
    for (const FIND_RESULT &r : found)
        lines.push_back({r.Line, r.LineText});
    if (results)
        *results = found;
    return lines;
}

FIND_OPTIONS Options(bool matchCase, bool wholeWord, bool regexp)
{
    FIND_OPTIONS o;
    o.MatchCase = matchCase;
    o.WholeWord = wholeWord;
    o.UseRegexp = regexp;
    return o;
}

} // namespace

// Literal texts under each option equal grep -F with -i unless Match Case and
// -w for Match Whole Word, over every sample source: one result per line.
TEST(FindAllVersusGrep, LiteralTextsOverTheSampleSources)
{
    struct Case {
        const char *name;
        const char *text;
        bool matchCase, wholeWord;
    };
    const Case kCases[] = {
        {"plain, any case", "int", false, false},
        {"match case", "Square", true, false},
        {"whole word: not inside print", "int", false, true},
        {"whole word with case", "return", true, true},
        {"upper-case text found in lower case", "VOLATILE", false, false},
        {"regular-expression characters are literal", "(void)", false, false},
        {"whole word of a text starting with punctuation", "(void", false, true},
        {"whole word of a text ending with punctuation", "0x", false, true},
        {"dot is a dot", "t.", false, false},
        {"a text with blanks", "return 0", false, false},
        {"backslash and star", "*/", false, false},
    };
    const QStringList files = SampleSources();
    // With a wrong samples directory the loops below would compare nothing and still pass.
    ASSERT_GT(files.size(), 5);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // -F makes grep take the text literally, which is what the search has to do while
        // wildcards are off.
        QStringList flags{QStringLiteral("-F")};
        if (!c.matchCase)
            flags << QStringLiteral("-i");
        if (c.wholeWord)
            flags << QStringLiteral("-w");
        int total = 0;
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            std::vector<GrepLine> expected;
            if (!Grep(flags, QString::fromUtf8(c.text), file, &expected)) {
                TAVIX_SKIP_MISSING() << "grep did not run";
            }
            QVector<FIND_RESULT> results;
            // grep prints a line once however many matches it holds, so equality here also proves
            // that a line gives one result.
            EXPECT_EQ(expected, Ours(file, QString::fromUtf8(c.text), Options(c.matchCase, c.wholeWord, false), &results));
            total += int(expected.size());
            // The column and length select the line's first match.
            for (const FIND_RESULT &r : results) {
                // The matched text may differ from the typed one in case only when Match Case is
                // off, so the comparison follows the same flag as grep's -i.
                const Qt::CaseSensitivity cs = c.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
                EXPECT_EQ(0, r.LineText.mid(r.Column, r.Length).compare(QString::fromUtf8(c.text), cs));
                // For whole words the first plain occurrence may be the wrong one: in "print int"
                // indexOf gives 2, inside "print", while the whole word starts at 6.
                if (!c.wholeWord) {
                    EXPECT_EQ(r.Column, r.LineText.indexOf(QString::fromUtf8(c.text), 0, cs));
                }
            }
        }
        // Cases of plain words must find something, or they would show nothing.
        if (QString::fromUtf8(c.text).front().isLetter()) {
            EXPECT_GT(total, 0);
        }
    }
}

// Wildcards ("Use Regular Expressions") equal grep -E with the same
// meaning written in its syntax; Match Whole Word plays no part in Find All.
TEST(FindAllVersusGrep, WildcardsOverTheSampleSources)
{
    struct Case {
        const char *name;
        const char *wildcard;
        const char *ere;   // the same search for grep -E
        bool matchCase, wholeWord;
    };
    // The two columns differ where the syntaxes do: a star becomes ".*", a question mark becomes
    // ".", and a set is negated by "!" here but by "^" for grep.
    const Case kCases[] = {
        {"set and literal", "[a-z]nt", "[a-z]nt", true, false},
        {"star is any run", "ret*rn", "ret.*rn", false, false},
        {"question mark is one character", "st?tic", "st.tic", false, false},
        {"negated set", "[!a-z ]=", "[^a-z ]=", true, false},
        {"escaped star", "\\*", "\\*", false, false},
        {"whole word ignored with wildcards", "in", "in", false, true},
        {"digit range", "0x[0-9]*", "0x[0-9].*", false, false},
    };
    const QStringList files = SampleSources();
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // No -w is added for the row that has wholeWord set. Its expected rows are those of the
        // plain search for "in", so it passes only if Find All drops the option when wildcards are
        // on.
        QStringList flags{QStringLiteral("-E")};
        if (!c.matchCase)
            flags << QStringLiteral("-i");
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            std::vector<GrepLine> expected;
            if (!Grep(flags, QString::fromUtf8(c.ere), file, &expected)) {
                TAVIX_SKIP_MISSING() << "grep did not run";
            }
            EXPECT_EQ(expected, Ours(file, QString::fromUtf8(c.wildcard), Options(c.matchCase, c.wholeWord, true)));
        }
    }
}

// Works on documents in memory, without grep, so it can pin down the exact column and length as
// well as the line count. Columns start at 0 and, like lengths, count UTF-16 units.
TEST(TextSearch, WildcardsAndLines)
{
    struct Case {
        const char *name;
        const char *text;
        FIND_OPTIONS options;
        const char *document;
        int lines;          // matching lines
        int column, length; // of the first result
    };
    const FIND_OPTIONS none = Options(false, false, false);
    const FIND_OPTIONS wild = Options(false, false, true);
    // A few rows worked out: in "_a a_ a" the underscores belong to the words, so only the "a" at
    // column 6 stands alone. In "xa x7" the set of digits fails at column 0 and matches at column
    // 3. A character outside the basic plane takes two units, so "a?b" over such a character has
    // length 1 + 2 + 1 = 4, and the question mark must not stop halfway through it.
    const Case kCases[] = {
        {"a*c finds abc", "a*c", wild, "xabcx", 1, 1, 3},
        {"a*c finds ac", "a*c", wild, "ac", 1, 0, 2},
        {"a.c in wildcards is literal", "a.c", wild, "abc\na.c", 1, 0, 3},
        {"a.c without the option is literal", "a.c", none, "abc\na.c", 1, 0, 3},
        {"star never reaches into the next line", "a*c", wild, "a\nc", 0, 0, 0},
        {"negated set never takes a line feed", "a[!x]c", wild, "a\nc", 0, 0, 0},
        {"unclosed bracket is literal", "a[b", wild, "a[b", 1, 0, 3},
        {"trailing backslash is literal", "a\\", wild, "a\\", 1, 0, 2},
        {"escaped letter in a set is the letter, not a class", "[\\d]x", wild, "5x\ndx", 1, 0, 2},
        {"reversed range is literal", "[z-a]", wild, "x[z-a]", 1, 1, 5},
        {"range in a set", "x[0-9]", wild, "xa x7", 1, 3, 2},
        {"three matches on a line give one result", "x", none, "x x x", 1, 0, 1},
        {"a last line without line end is listed", "end", none, "a\nthe end", 1, 4, 3},
        {"no phantom line after the last line end", "*", wild, "a\n", 1, 0, 1},
        {"whole word: int is not inside print", "int", Options(false, true, false), "print\nint x", 1, 0, 3},
        {"whole word with underscore neighbours", "a", Options(false, true, false), "_a a_ a", 1, 6, 1},
        {"case folds without match case", "ABC", none, "xabc", 1, 1, 3},
        {"match case keeps case", "ABC", Options(true, false, false), "xabc", 0, 0, 0},
        // Typed text that ends in bytes no encoding gives: replacement
        // characters, then a character outside the basic plane.
        {"unclosed bracket before a surrogate pair, whole word", "ac[\xff\xff\xf1\xa4\x87\xa2",
         Options(false, true, true), "x ac[\xff\xff\xf1\xa4\x87\xa2", 1, 2, 7},
        {"surrogate pair in a set", "x[\xf0\x9f\x98\x80y]", wild, "xy x\xf0\x9f\x98\x80", 1, 0, 2},
        {"set of a surrogate pair takes the whole character", "x[\xf0\x9f\x98\x80]", wild,
         "xy x\xf0\x9f\x98\x80", 1, 3, 3},
        {"escaped surrogate pair", "\\\xf0\x9f\x98\x80?", wild, "\xf0\x9f\x98\x80!", 1, 0, 3},
        {"question mark is one whole character", "a?b", wild, "a\xf0\x9f\x98\x80" "b", 1, 0, 4},
        {"literal surrogate pair, whole word", "\xf0\x9f\x98\x80", Options(false, true, false),
         "a\xf0\x9f\x98\x80 \xf0\x9f\x98\x80", 1, 4, 2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        QVector<FIND_RESULT> results;
        TextSearch::FindInText(QString::fromUtf8(c.document), TextSearch::BuildPattern(QString::fromUtf8(c.text), c.options),
                               0, results);
        // Ends the test on a wrong count, so results[0] below is never read from an empty list.
        ASSERT_EQ(c.lines, results.size());
        // The zeros that rows without a match give for column and length are fillers and are not
        // compared.
        if (c.lines > 0) {
            EXPECT_EQ(c.column, results[0].Column);
            EXPECT_EQ(c.length, results[0].Length);
        }
    }
}

// Text no keyboard gives but a paste may: a lone surrogate or a NUL still
// makes a valid pattern under every option, and NUL stays NUL before a digit.
TEST(TextSearch, UnusualTypedTextGivesAValidPattern)
{
    const QChar nul(0);
    // A lone surrogate is searched as the replacement character, so the hits contain that one. The
    // set's hit keeps its brackets, so it is found both as literal text and as a wildcard set. The
    // miss of the NUL row is character 1: if NUL were written into the pattern as "\0", the digit
    // after it would make "\01", an octal escape for exactly that character.
    const struct {
        const char *name;
        QString text;
        QString hit;    // a line it finds ...
        QString miss;   // ... and one it does not
    } kCases[] = {
        {"lone high surrogate", QString(QChar(0xD83D)) + QStringLiteral("x"), QString(QChar::ReplacementCharacter) + QStringLiteral("x"), QStringLiteral("x")},
        {"lone low surrogate in a set", QStringLiteral("[") + QChar(0xDE00) + QStringLiteral("]"), QStringLiteral("[") + QChar(QChar::ReplacementCharacter) + QStringLiteral("]"), QStringLiteral("[")},
        {"NUL before a digit", QString(nul) + QStringLiteral("1"), QString(nul) + QStringLiteral("1"), QString(QChar(1))},
    };
    for (const auto &c : kCases) {
        // Runs through the eight combinations of the three options: bit 0 is Match Case, bit 1
        // whole word and bit 2 wildcards, so 5 means Match Case with wildcards.
        for (int bits = 0; bits < 8; ++bits) {
            SCOPED_TRACE(std::string(c.name) + " options " + std::to_string(bits));
            const FIND_OPTIONS o = Options(bits & 1, bits & 2, bits & 4);
            const QRegularExpression pattern = TextSearch::BuildPattern(c.text, o, true);
            // An invalid QRegularExpression matches nothing, so without this check the miss below
            // would pass for the wrong reason.
            ASSERT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
            EXPECT_TRUE(pattern.match(c.hit).hasMatch());
            EXPECT_FALSE(pattern.match(c.miss).hasMatch());
        }
    }
}

// Results come in list order whatever thread searched a document; a
// missing file is an empty text; a cancelled search stops.
TEST(TextSearch, FindAllKeepsListOrderAcrossThreads)
{
    QList<FIND_DOCUMENT> docs;
    for (int i = 0; i < 40; ++i) {
        FIND_DOCUMENT d;
        d.Path = QStringLiteral("doc%1.c").arg(i);
        d.Text = QStringLiteral("x\nfoo %1\nbar\nfoo again\n").arg(i);
        d.HasText = true;
        docs << d;
    }
    FIND_DOCUMENT missing;
    missing.Path = QStringLiteral("/nonexistent/file.c");
    // Placed in the middle rather than at the end, the missing file shifts the index of each later
    // document, which shows that DocIndex counts it although it has no results.
    docs.insert(7, missing);
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    const QVector<FIND_RESULT> results = TextSearch::FindAll(docs, TextSearch::BuildPattern(QStringLiteral("foo"), {}),
                                                             cancel, [&](int done) { progress = std::max(progress.load(), done); });
    ASSERT_EQ(80, results.size());
    for (int k = 0; k < results.size(); ++k) {
        // Two results per document make k / 2 the document's number before the insertion. From 7
        // on, one is added to step over the missing file: k = 13 belongs to document 6 and k = 14
        // to document 8.
        const int doc = k / 2 < 7 ? k / 2 : k / 2 + 1;
        EXPECT_EQ(doc, results[k].DocIndex);
        EXPECT_EQ(k % 2 ? 4 : 2, results[k].Line);
    }
    // 40 documents and the missing file: one without text counts as done too.
    EXPECT_EQ(41, progress.load());
    // The flag is set before the call, so the same documents that just gave 80 results must now
    // give none.
    cancel = true;
    EXPECT_TRUE(TextSearch::FindAll(docs, TextSearch::BuildPattern(QStringLiteral("foo"), {}), cancel).isEmpty());
}

// --- The find results window ------------------------------------------------------------

TEST(FindResultsWindow, LinesAndChoosingAResult)
{
    CFindResultsWindow window;
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(QStringLiteral("no find results"), window.GetEmptyWindowText(DEBUG_STATES()));
    // The setting applies to results added after it and leaves earlier lines as they are. That is
    // why the first result shows "main.c" and the second its full path.
    window.SetShowFilePaths(false);
    window.AppendText(QStringLiteral("Find all 'x', Current Project"));
    window.AddResult(QStringLiteral("C:/src/main.c"), 12, 9, 1, QStringLiteral("  printf(\"x\");"));
    window.SetShowFilePaths(true);
    window.AddResult(QStringLiteral("/src/util.c"), 3, 0, 1, QStringLiteral("x = 1;"));
    window.AppendText(QStringLiteral("Matching Lines: 2"));
    const QStringList lines = window.GetText().split(QLatin1Char('\n'));
    // The summary, two results and the count. Text lines and results share one numbering, so a
    // display line is not the same as a result index.
    ASSERT_EQ(4, lines.size());
    // Double quotes are dropped from the display; the column stays that of the source line.
    EXPECT_EQ(QStringLiteral("  main.c(12):   printf(x);"), lines[1]);
    EXPECT_EQ(QStringLiteral("  /src/util.c(3): x = 1;"), lines[2]);

    QSignalSpy chosen(&window, &CFindResultsWindow::ItemSelected);
    struct Row {
        const char *name;
        int line;
        int result;   // -1: no result there
    };
    const Row kRows[] = {{"summary line", 0, -1}, {"first result", 1, 0}, {"second result", 2, 1}, {"count line", 3, -1}};
    for (const Row &r : kRows) {
        SCOPED_TRACE(r.name);
        chosen.clear();
        window.SetCurrentLine(r.line);
        EXPECT_EQ(r.result, window.GetCurrentResult());
        EXPECT_EQ(r.result != -1, window.GetShowAction()->isEnabled());
        EXPECT_EQ(lines[r.line], window.GetSelectedText()) << "Copy takes the cursor's line";
        // The action and the double click are two ways to the same choice, so a result line gives
        // two signals and a text line none. The arguments are checked on the first signal.
        window.OnActionShowTriggered();
        window.OnWindowDoubleClicked(QPoint(), Qt::LeftButton);
        if (r.result == -1) {
            EXPECT_TRUE(chosen.isEmpty());
        } else {
            ASSERT_EQ(2, chosen.size());
            // Arguments 1 and 2 are the source line and column passed to AddResult. Column 9
            // counts the two leading blanks of the source line.
            EXPECT_EQ(r.result == 0 ? 12 : 3, chosen[0][1].toInt());
            EXPECT_EQ(r.result == 0 ? 9 : 0, chosen[0][2].toInt());
        }
    }
    // Ctrl+C copies the selected lines in order, from the view's own key.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.GetView()->setFocus();
    window.GetView()->selectAll();
    // Emptied first, so that text left from an earlier copy cannot make the comparison pass.
    QApplication::clipboard()->clear();
    QTest::keyClick(window.GetView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(window.GetText(), QApplication::clipboard()->text());
    // Space on a result line shows it, as the Show action's key.
    window.SetCurrentLine(2);
    chosen.clear();
    QTest::keyClick(window.GetView(), Qt::Key_Space);
    ASSERT_EQ(1, chosen.size());
    EXPECT_EQ(3, chosen[0][1].toInt());
    window.Clear();
    EXPECT_TRUE(window.IsEmpty());
    EXPECT_EQ(0, window.GetResultCount());
}

// Results of several searches in one list: each keeps its own files and
// rows, and a choice far down a long list reaches its own result.
TEST(FindResultsWindow, ManyResultsInSeveralListsMapToTheirRows)
{
    CFindResultsWindow window;
    window.AppendText(QStringLiteral("Find all 'x'"));
    const QString text = QStringLiteral("x = \"y\";");
    QVector<FIND_RESULT> first(100000);
    for (int i = 0; i < first.size(); ++i)
        first[i] = FIND_RESULT{i % 2, i + 1, 0, 1, text};
    window.AddResults({QStringLiteral("/a/one.c"), QStringLiteral("/a/two.c")}, first);
    window.SetShowFilePaths(false);
    // File indexes count within the list passed in the same call: index 0 means three.c here,
    // although the first list's index 0 is one.c.
    window.AddResults({QStringLiteral("/b/three.c")}, {FIND_RESULT{0, 7, 4, 1, QStringLiteral("int x;")}});
    window.AppendText(QStringLiteral("Matching Lines: 100001"));
    EXPECT_EQ(100001, window.GetResultCount());
    const QStringList lines = window.GetText().split(QLatin1Char('\n'));
    // One summary, 100000 results, one more from the second call, and the count line.
    ASSERT_EQ(100003, lines.size());
    EXPECT_EQ(QStringLiteral("  /a/one.c(1): x = y;"), lines[1]);
    EXPECT_EQ(QStringLiteral("  /a/two.c(100000): x = y;"), lines[100000]);
    EXPECT_EQ(QStringLiteral("  three.c(7): int x;"), lines[100001]);

    QSignalSpy chosen(&window, &CFindResultsWindow::ItemSelected);
    struct Row {
        int line;
        const char *path;
        int sourceLine, column;
    };
    const Row kRows[] = {{2, "/a/two.c", 2, 0}, {99999, "/a/one.c", 99999, 0}, {100001, "/b/three.c", 7, 4}};
    for (const Row &r : kRows) {
        SCOPED_TRACE(r.line);
        chosen.clear();
        window.SetCurrentLine(r.line);
        // Only the summary stands above the results, so the index is one less than the display
        // line, across both lists.
        EXPECT_EQ(r.line - 1, window.GetCurrentResult());
        window.OnActionShowTriggered();
        ASSERT_EQ(1, chosen.size());
        EXPECT_EQ(QString::fromLatin1(r.path), chosen[0][0].toString());
        EXPECT_EQ(r.sourceLine, chosen[0][1].toInt());
        EXPECT_EQ(r.column, chosen[0][2].toInt());
    }
}

// --- The find dialog ----------------------------------------------------------------------

namespace {

class FindDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialog takes its options, history and scope from the store when it is built, so
        // leftovers of another test would change the searches.
        CSettingsStore::Clear();
        ASSERT_TRUE(m_dir.isValid());
        m_a = Write(QStringLiteral("a.c"), "int alpha;\nprintf(\"x\");\nint beta;\n");
        m_b = Write(QStringLiteral("b.c"), "void f(void)\n{\n  print_int(beta);\n}\n");
        m_c = Write(QStringLiteral("c.c"), "/* none */\n");
    }
    // The file is closed, and with that flushed, when f goes out of scope, so the text is complete
    // on disk before a search reads the path.
    QString Write(const QString &name, const char *text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir m_dir;
    QString m_a, m_b, m_c;
};

struct Match {
    QString path;
    int row, col, len;
};

// Unpacks the newest MatchFound signal. At least one must have been recorded, which is why the
// callers first assert that FindMatch returned true.
Match Last(const QSignalSpy &spy)
{
    const QList<QVariant> m = spy.last();
    return {m[0].toString(), m[1].toInt(), m[2].toInt(), m[3].toInt()};
}

} // namespace

TEST_F(FindDialogTest, FindNextAndPrevWalkTheScopeInListOrder)
{
    CFindReplaceDialog dialog;
    QSignalSpy found(&dialog, &CFindReplaceDialog::MatchFound);
    dialog.SetOpenDocuments({m_a, m_b, m_c});
    dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_OPEN_DOCUMENTS);
    // Next from the start of a.c: its first "beta" is on line 3.
    ASSERT_TRUE(dialog.FindMatch(QStringLiteral("beta"), m_a, QPoint(0, 0)));
    EXPECT_EQ(m_a, Last(found).path);
    EXPECT_EQ(3, Last(found).row);
    EXPECT_EQ(4, Last(found).col);
    EXPECT_EQ(4, Last(found).len);
    // After it, the next document in the list.
    ASSERT_TRUE(dialog.FindMatch(QString(), m_a, QPoint(8, 2)));
    // The empty text repeats the last one, "beta". Nothing follows the cursor in a.c, so the
    // search moves on.
    EXPECT_EQ(m_b, Last(found).path);
    EXPECT_EQ(3, Last(found).row);
    // After the last match of the last documents: around to a.c again.
    ASSERT_TRUE(dialog.FindMatch(QString(), m_b, QPoint(16, 2)));
    // In "  print_int(beta);" the word covers columns 12 to 15, so column 16 lies behind the last
    // match. c.c has none, and the search comes round to the start of the list.
    EXPECT_EQ(m_a, Last(found).path);
    // The only match before the cursor in the starting document: found on the last pass.
    ASSERT_TRUE(dialog.FindMatch(QStringLiteral("alpha"), m_a, QPoint(0, 2)));
    EXPECT_EQ(m_a, Last(found).path);
    EXPECT_EQ(1, Last(found).row);
    // Find Prev before the first "int" of a.c leaves it towards b.c (list
    // order), searched from its end.
    dialog.SetBackward(true);
    ASSERT_TRUE(dialog.FindMatch(QStringLiteral("int"), m_a, QPoint(0, 0)));
    EXPECT_EQ(m_b, Last(found).path);
    EXPECT_EQ(3, Last(found).row);
    EXPECT_EQ(8, Last(found).col);
    dialog.SetBackward(false);
    // Whole words: "int" is not found inside "print_int"'s "print".
    FIND_OPTIONS whole;
    whole.WholeWord = true;
    dialog.SetOptions(whole);
    ASSERT_TRUE(dialog.FindMatch(QStringLiteral("int"), m_b, QPoint(0, 0)));
    EXPECT_EQ(m_a, Last(found).path) << "print_int holds no whole word int";
    // Whole words with wildcards: Find Next still reports whole words only.
    whole.UseRegexp = true;
    dialog.SetOptions(whole);
    // Emptied so that the check below speaks of the next search alone.
    found.clear();
    // The wildcard fits "print" in both "printf" and "print_int", but neither is a whole word.
    // Find All differs here: it ignores the whole word option when wildcards are on.
    EXPECT_FALSE(dialog.FindMatch(QStringLiteral("pr?nt"), m_a, QPoint(0, 0)));
    EXPECT_TRUE(found.isEmpty());
    CStatusBar *bar = CStatusBar::_GetSingleton();
    const QString message = QStringLiteral("no occurence of \"pr?nt\" found.");
    // Polls for up to two seconds, so the message may reach the status bar after FindMatch has
    // returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->ui.labelStatus->text() == message; }, 2000))
        << bar->ui.labelStatus->text().toStdString();
}

TEST_F(FindDialogTest, ScopesHistoryAndEmptyCases)
{
    CFindReplaceDialog dialog;
    QSignalSpy found(&dialog, &CFindReplaceDialog::MatchFound);
    // Empty find-what text: nothing happens, nothing is said.
    EXPECT_FALSE(dialog.FindMatch(QString(), m_a, QPoint()));
    EXPECT_TRUE(dialog.GetSearchedTexts().isEmpty());
    // Scope lists filled by nobody yet: nothing found in any scope.
    for (int scope : {0, 1, 2}) {
        dialog.SetLookIn(scope);
        // a.c does contain "int", but it is only the starting point here: a document outside the
        // scope's list is not searched.
        EXPECT_FALSE(dialog.FindMatch(QStringLiteral("int"), m_a, QPoint()));
    }
    dialog.SetCurrentDocument(m_b);
    dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_CURRENT_DOCUMENT);
    EXPECT_TRUE(dialog.FindMatch(QStringLiteral("int"), m_a, QPoint()));
    // The search starts from a.c, which is not in the list, and still has to find its way to the
    // one document that is.
    EXPECT_EQ(m_b, Last(found).path) << "the current-document list alone";
    // A vanished file is an empty text.
    dialog.SetCurrentDocument(m_dir.filePath(QStringLiteral("gone.c")));
    EXPECT_FALSE(dialog.FindMatch(QStringLiteral("int"), QString(), QPoint()));
    // History: each text once, newest first in the box.
    EXPECT_FALSE(dialog.FindMatch(QStringLiteral("beta"), QString(), QPoint()));
    // "int" was searched several times and is kept once; "beta" is kept although it was not found;
    // the empty text left no entry. This list runs oldest first and GetHistory newest first.
    EXPECT_EQ((QStringList{QStringLiteral("int"), QStringLiteral("beta")}), dialog.GetSearchedTexts());
    EXPECT_EQ((QStringList{QStringLiteral("beta"), QStringLiteral("int")}), dialog.GetHistory());
}

TEST_F(FindDialogTest, SettingsPersistAndRestore)
{
    // The repeated "a" checks that loading removes duplicates: the first one keeps its place,
    // which leaves "a", "b".
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")}, QStringLiteral("SearchHistory"),
                             QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    // The scope is stored as its index in the box, where 2 is "Current Project".
    CSettingsStore::SetValue({QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")}, QStringLiteral("LookInText"), 2);
    {
        CFindReplaceDialog dialog;
        EXPECT_EQ((QStringList{QStringLiteral("a"), QStringLiteral("b")}), dialog.GetHistory());
        EXPECT_EQ(2, dialog.GetLookIn());
        EXPECT_EQ(QStringLiteral("Current Project"), dialog.GetLookInBox()->currentText());
        EXPECT_TRUE(dialog.GetShowFilePaths()) << "the default";
        FIND_OPTIONS o;
        o.MatchCase = true;
        o.UseRegexp = true;
        dialog.SetOptions(o);
        dialog.SetShowFilePaths(false);
        dialog.SetFindWhatText(QStringLiteral("needle"));
        dialog.UpdateControls();
        // Changes the scope through the box, as a user would, instead of calling SetLookIn; the
        // new index 1 must reach the store as well.
        dialog.GetLookInBox()->setCurrentIndex(1);
    }
    // Reads the store after the block has destroyed the dialog, so values written at any time up
    // to its destruction count.
    const auto get = [](const char *key) {
        return CSettingsStore::GetValue({QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")},
                                        QString::fromLatin1(key));
    };
    EXPECT_TRUE(get("MatchCaseChecked").toBool());
    EXPECT_TRUE(get("UseRegexpChecked").toBool());
    EXPECT_FALSE(get("MatchWholeWordChecked").toBool());
    EXPECT_FALSE(get("ShowFilePaths").toBool());
    EXPECT_EQ(QStringLiteral("needle"), get("FindWhatText").toString());
    EXPECT_EQ(1, get("LookInText").toInt());
    // A second dialog starts from what the first one left, which checks that the stored values can
    // be read back and not just that they were written.
    CFindReplaceDialog again;
    EXPECT_TRUE(again.GetOptions().MatchCase);
    EXPECT_EQ(QStringLiteral("needle"), again.GetFindWhatText());
    EXPECT_EQ(QStringLiteral("needle"), again.GetFindWhatBox()->currentText());
}

TEST_F(FindDialogTest, FindAllListsEveryMatchingLineWithSummaryAndCount)
{
    // The dialog gets no pointer to this window, but the lines are read from it, so it must exist
    // before the first FindAll.
    CFindResultsWindow results;
    CFindReplaceDialog dialog;
    dialog.SetProjectFiles({m_a, m_b, m_c});
    dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_PROJECT);
    FIND_OPTIONS o;
    o.MatchCase = true;
    dialog.SetOptions(o);
    dialog.SetFindWhatText(QStringLiteral("foo"));
    dialog.SetShowFilePaths(true);
    // The summary names only the options that are switched on, then the scope, so its text changes
    // with each combination.
    EXPECT_EQ(QStringLiteral("Find all 'foo', Match Case, Show filepaths, Current Project"), dialog.GetFindAllSummary());

    struct Case {
        const char *name;
        const char *text;
        FIND_OPTIONS options;
        bool showPaths;
        QStringList lines;
    };
    FIND_OPTIONS wholeAndWild;
    wholeAndWild.WholeWord = true;
    wholeAndWild.UseRegexp = true;
    const Case kCases[] = {
        {"any case, file names", "INT", {}, false,
         {QStringLiteral("Find all 'INT', Current Project"), QStringLiteral("  a.c(1): int alpha;"),
          QStringLiteral("  a.c(2): printf(x);"), QStringLiteral("  a.c(3): int beta;"), QStringLiteral("  b.c(3):   print_int(beta);"),
          QStringLiteral("Matching Lines: 4")}},
        {"whole word ignored with wildcards", "pr?nt", wholeAndWild, true,
         {QStringLiteral("Find all 'pr?nt', Whole Word, Use Regexp, Show filepaths, Current Project"),
          QStringLiteral("  ") + m_a + QStringLiteral("(2): printf(x);"),
          QStringLiteral("  ") + m_b + QStringLiteral("(3):   print_int(beta);"), QStringLiteral("Matching Lines: 2")}},
        {"nothing found", "zzz", {}, false,
         {QStringLiteral("Find all 'zzz', Current Project"), QStringLiteral("Matching Lines: 0")}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        dialog.SetOptions(c.options);
        dialog.SetShowFilePaths(c.showPaths);
        dialog.SetFindWhatText(QString::fromUtf8(c.text));
        // A new spy for each row, so the count of one signal covers this search alone.
        QSignalSpy finished(&dialog, &CFindReplaceDialog::FindAllFinished);
        dialog.FindAll();
        // FindAll may return before the search is done; the window's text is complete only after
        // this wait.
        dialog.WaitForFindAll();
        ASSERT_EQ(1, finished.size());
        // The whole text is compared, so the lines of the previous row's search must be gone from
        // the window.
        EXPECT_EQ(c.lines, results.GetText().split(QLatin1Char('\n')));
        EXPECT_TRUE(dialog.GetSearchedTexts().contains(QString::fromUtf8(c.text)));
    }
    // Choosing the second line of the printf search selects "print" in b.c at its own column.
    dialog.SetOptions(wholeAndWild);
    dialog.SetFindWhatText(QStringLiteral("pr?nt"));
    dialog.FindAll();
    dialog.WaitForFindAll();
    QSignalSpy chosen(&results, &CFindResultsWindow::ItemSelected);
    results.SetCurrentLine(2);
    results.OnActionShowTriggered();
    ASSERT_EQ(1, chosen.size());
    EXPECT_EQ(m_b, chosen[0][0].toString());
    EXPECT_EQ(3, chosen[0][1].toInt());
    // The match follows two blanks, so it starts at column 2, and its 5 characters are "print",
    // the part the wildcard covers and not all of "print_int".
    EXPECT_EQ(2, chosen[0][2].toInt());
    EXPECT_EQ(5, chosen[0][3].toInt());
    // An empty find-what text lists nothing and keeps the window.
    dialog.SetFindWhatText(QString());
    dialog.FindAll();
    // No search is started for an empty text, so there is nothing to wait for and the earlier list
    // stays.
    EXPECT_FALSE(dialog.IsFindAllRunning());
    EXPECT_FALSE(results.IsEmpty());
}

// A second Find All while the first still runs replaces it: one result list.
TEST_F(FindDialogTest, ASecondFindAllReplacesARunningOne)
{
    CFindResultsWindow results;
    CFindReplaceDialog dialog;
    // The same two files 200 times over make the first search long enough to be replaced while it
    // runs. Repeated paths are searched each time they are listed.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << m_a << m_b;
    dialog.SetProjectFiles(many);
    dialog.SetLookIn(CFindReplaceDialog::LOOK_IN_PROJECT);
    QSignalSpy finished(&dialog, &CFindReplaceDialog::FindAllFinished);
    dialog.SetFindWhatText(QStringLiteral("alpha"));
    dialog.FindAll();
    dialog.SetFindWhatText(QStringLiteral("beta"));
    dialog.FindAll();
    dialog.WaitForFindAll();
    // Runs the event loop a little longer, so that a late finish signal from the replaced search
    // would arrive and spoil the count below.
    QTest::qWait(50);
    ASSERT_EQ(1, finished.size());
    const QStringList lines = results.GetText().split(QLatin1Char('\n'));
    // The settings were cleared before the test, so showing file paths is the default and appears
    // in the summary.
    EXPECT_EQ(QStringLiteral("Find all 'beta', Show filepaths, Current Project"), lines.first());
    EXPECT_EQ(QStringLiteral("Matching Lines: 400"), lines.last());
    // "beta" stands on one line of a.c and one of b.c, which gives 200 * 2 = 400 results, plus
    // summary and count. Lines left from the search for "alpha" would raise the number.
    EXPECT_EQ(402, lines.size());
}
