// The build installed as a user installs it, into a folder of the test's
// own under the prefix /usr: its files in their GNU folders, its programs
// run from folders that hold none of their data, its manual pages, desktop
// entry and Debian package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "main/texts.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

const char* const kLanguages[] = {"eus", "esp", "fra", "eng"};

// A tool found on PATH, run with `args`.
ProgramRun tool(const std::string& name, std::vector<std::string> args, std::map<std::string, std::string> env = {},
                const std::string& workdir = "") {
    ProgramCall call;
    call.program = "/usr/bin/env";
    call.args = {name};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.env = std::move(env);
    call.workdir = workdir.empty() ? make_temp_dir("tool") : workdir;
    call.timeoutSeconds = 240;
    return run_program(call);
}

// A fresh folder the build is installed into (DESTDIR), all of it or one
// component (one package's files).
std::string installInto(const std::string& stem, const std::vector<std::string>& options = {}) {
    std::string dest = make_temp_dir(stem);
    std::vector<std::string> args = {"--install", QB7_BUILD_DIR, "--prefix", "/usr"};
    args.insert(args.end(), options.begin(), options.end());
    ProgramRun run = tool(QB7_CMAKE, args, {{"DESTDIR", dest}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return dest;
}

// The whole installation, once per test program.
const std::string& root() {
    static const std::string folder = installInto("destdir");
    return folder;
}

std::string usr(const std::string& path) { return root() + "/usr/" + path; }

// The regular files under `folder`, as paths relative to it.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The files of the recorder's package, under the prefix.
const std::set<std::string> kVideoFiles = {QB7_INSTALL_MODULEDIR "/qb7-video.so"};

// Every file of the package qb7, under the prefix.
std::set<std::string> programFiles() {
    std::string data = QB7_INSTALL_DATADIR;
    std::set<std::string> files = {"bin/qb7inv", "bin/telvaro", data + "/qb7inv.pak", data + "/qb7inv.files",
                                   data + "/telvaro.files", "share/man/man6/qb7inv.6", "share/man/man6/telvaro.6",
                                   "share/applications/qb7inv.desktop", "share/doc/qb7/README.md",
                                   "share/doc/qb7/NOTES.md"};
    for (const char* name : {"foto1.pcx", "foto2.pcx", "foto3.pcx", "foto4.pcx", "titulo1.pcx", "titulo2.pcx",
                             "particle.pcx", "plano1.pcx", "plano2.pcx", "fuente.fnt", "qb7inv.it"})
        files.insert(data + "/data/" + name);
    for (std::string language : kLanguages) {
        std::string upper = language;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        files.insert(data + "/qb7_" + language + ".txt");
        files.insert(data + "/QB7_" + upper + ".NFO");
    }
    for (const char* code : {"eus", "spa", "fra", "eng"}) files.insert(data + "/captions/qb7inv-" + code + ".vtt");
    for (int size : kIconSizes) {
        std::string side = std::to_string(size);
        files.insert("share/icons/hicolor/" + side + "x" + side + "/apps/qb7inv.png");
    }
    return files;
}

// Every file an installation holds, under the prefix.
std::set<std::string> expectedFiles() {
    std::set<std::string> files = programFiles();
    files.insert(kVideoFiles.begin(), kVideoFiles.end());
    return files;
}

ProgramCall installed(const std::string& program, const std::string& workdir, const std::string& dest = root()) {
    ProgramCall call;
    call.program = dest + "/usr/bin/" + program;
    call.workdir = workdir;
    call.timeoutSeconds = 280;
    return call;
}

// The settings the README's table lists.
std::vector<std::string> settingNames() {
    ProgramRun run = tool("bash", {std::string(QB7_SOURCE_DIR) + "/scripts/settings-table.sh"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    const std::string start = "| `";
    for (const std::string& line : text_lines(run.out))
        if (line.compare(0, start.size(), start) == 0) names.push_back(line.substr(3, line.find('`', 3) - 3));
    return names;
}

// The settings of the music kit, which the reader does not start.
const std::set<std::string> kIntroOnly = {"IMSSETUP", "PC_WAV"};

// The settings `program` takes.
std::vector<std::string> settingsOf(const std::string& program) {
    std::vector<std::string> names = settingNames();
    if (program == "telvaro")
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return kIntroOnly.count(n); }),
                    names.end());
    return names;
}

// Whether a rendered page has an entry headed `tag`: a tag at the page's
// indent, alone on its line or followed by the text when it is short.
bool headsAnEntry(const std::string& page, const std::string& tag) {
    for (const std::string& line : text_lines(page))
        if (line == "       " + tag || line.compare(0, 8 + tag.size(), "       " + tag + " ") == 0) return true;
    return false;
}

// A manual page as man shows it at 80 columns.
std::string rendered(const std::string& program) {
    ProgramRun man = tool("man", {"-l", usr("share/man/man6/" + program + ".6")}, {{"MANWIDTH", "80"}});
    EXPECT_EQ(man.status, 0) << man.err;
    return man.out;
}

std::string closingText() {
    std::string text = "0 memory blocks not freed (0 bytes).\n";
    for (const char* line : closingTexts[3]) text += line;
    return text;
}

TEST(Install, PutsEveryFileInItsFolder) {
    EXPECT_EQ(filesUnder(root() + "/usr"), expectedFiles());
    EXPECT_EQ(filesUnder(root()).size(), expectedFiles().size()) << "a file outside the prefix";
    for (const char* program : {"qb7inv", "telvaro"})
        EXPECT_NE(fs::status(usr(std::string("bin/") + program)).permissions() & fs::perms::others_exec, fs::perms::none);
    std::string data = usr(QB7_INSTALL_DATADIR);
    for (const char* file : {"qb7inv.pak", "data/foto1.pcx", "data/qb7inv.it", "qb7_eng.txt", "QB7_ENG.NFO"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(read_file(data + "/" + file), read_file(std::string(QB7_RUN_DIR) + "/" + file));
    }
    // The intro's list: the archive and each of its data files.
    std::string listed = "qb7inv.pak\n", folder = QB7_INSTALL_DATADIR "/";
    for (const std::string& file : expectedFiles())
        if (file.compare(0, folder.size() + 5, folder + "data/") == 0) listed += file.substr(folder.size()) + "\n";
    EXPECT_EQ(read_file(data + "/qb7inv.files"), listed);
    EXPECT_EQ(read_file(data + "/telvaro.files"), "qb7_*.txt\n");
}

TEST(Install, IconsArePicturesOfTheirSize) {
    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        std::string side = std::to_string(size);
        std::string png = read_file(usr("share/icons/hicolor/" + side + "x" + side + "/apps/qb7inv.png"));
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        auto number = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        };
        EXPECT_EQ(number(16), uint32_t(size));
        EXPECT_EQ(number(20), uint32_t(size));
    }
}

// From a folder that holds none of its data the intro loads everything
// from the installed data folder (the archive among it), plays the whole
// show to its closing text and leaves the folder as it was.
TEST(Install, IntroPlaysTheWholeShowFromAnEmptyFolder) {
    TempFolder here("installed-intro");
    ProgramCall call = installed("qb7inv", here.path);
    call.args = {"-l3"};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos) << run.out;
    ASSERT_GE(run.out.size(), closingText().size());
    EXPECT_EQ(run.out.substr(run.out.size() - closingText().size()), closingText());
    EXPECT_EQ(filesUnder(here.path), std::set<std::string>{});
}

// The recorder is found in PREFIX/lib/qb7/modules from the programs' bin.
TEST(Install, IntroRecordsAVideo) {
    TempFolder here("installed-video");
    ProgramCall call = installed("qb7inv", here.path);
    call.args = {"-l3"};
    call.env = {{"PC_VIDEO", here.path + "/short.mkv"}, {"PC_VIDEO_SIZE", "320x240"}, {"PC_KEYS", "3:esc"}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(filesUnder(here.path), std::set<std::string>{"short.mkv"});
    EXPECT_GT(fs::file_size(here.path + "/short.mkv"), 1000u);
}

// Without the package qb7-video (its module), a recording is refused at
// the start in one line that names the package to install.
TEST(Install, WithoutTheRecorderPackageARecordingNamesIt) {
    std::string dest = installInto("destdir-qb7", {"--component", "qb7"});
    ASSERT_TRUE(fs::is_directory(dest + "/usr"));
    EXPECT_EQ(filesUnder(dest + "/usr"), programFiles());
    TempFolder here("installed-no-video");
    for (const char* program : {"qb7inv", "telvaro"}) {
        SCOPED_TRACE(program);
        ProgramCall call = installed(program, here.path, dest);
        call.args = {"-l3"};
        call.env = {{"PC_VIDEO", here.path + "/short.mkv"}, {"PC_KEYS", "3:esc"}};
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "PC_VIDEO=" + here.path + "/short.mkv: the recorder is not installed (package qb7-video)\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(filesUnder(here.path), std::set<std::string>{});
    }
}

// A folder that holds some of its data is the intro's own, whatever it
// lacks: a data folder without the font gives the intro's own failure.
// A user's folder is not the intro's: from a home folder with a data
// folder and a debug.log of the user's own the intro plays the whole show
// from its installed data and leaves both as they were.  Its own log is in
// the per-user state folder, where it starts afresh.
TEST(Install, IntroLeavesAUsersDebugLogAndDataFolderAsTheyWere) {
    TempFolder here("installed-home"), state("installed-state");
    fs::create_directory(here.path + "/data");
    write_file(here.path + "/data/notes.txt", "the user's notes\n");
    write_file(here.path + "/debug.log", "the user's log\n");
    fs::create_directory(state.path + "/qb7");
    write_file(state.path + "/qb7/debug.log", "an older run's log\n");
    ProgramCall call = installed("qb7inv", here.path);
    call.args = {"-l3"};
    call.env = {{"XDG_STATE_HOME", state.path}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("No pak file"), std::string::npos) << run.out;
    EXPECT_EQ(filesUnder(here.path), (std::set<std::string>{"data/notes.txt", "debug.log"}));
    EXPECT_EQ(read_file(here.path + "/data/notes.txt"), "the user's notes\n");
    EXPECT_EQ(read_file(here.path + "/debug.log"), "the user's log\n");
    EXPECT_EQ(filesUnder(state.path), std::set<std::string>{});
}

// A folder that holds some of its data files is the intro's own, whatever
// it lacks: a picture without the font gives the intro's own failure, and
// a line naming what it could not open there.
TEST(Install, AFolderWithSomeOfItsDataIsTheOnlyOneLookedIn) {
    TempFolder here("installed-partial");
    fs::create_directory(here.path + "/data");
    fs::copy_file(std::string(QB7_RUN_DIR) + "/data/foto1.pcx", here.path + "/data/FOTO1.PCX");
    ProgramCall call = installed("qb7inv", here.path);
    call.args = {"-l3"};
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("No pak file. Loading from diskfiles..."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("An error ocurred initializing or loading data."), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "qb7inv: could not open qb7inv.pak, data\\fuente.fnt in " + fs::canonical(here.path).string() +
                           " (no such file); the programs read their data from the run folder or the installed data "
                           "folder: see qb7inv(6)\n");
}

TEST(Install, ReaderShowsAFileFromAnEmptyFolder) {
    TempFolder here("installed-reader");
    ProgramCall call = installed("telvaro", here.path);
    call.input = "4";
    call.env = {{"PC_KEYS", "2:pgdn 3:esc"}};
    ProgramRun run = run_program(call);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    std::string size = "Tama\xc3\xb1o del fichero: " + std::to_string(fs::file_size(usr(QB7_INSTALL_DATADIR "/qb7_eng.txt")));
    for (const std::string& text : {std::string("\t4.- English\n"), size, std::string("Line:"),
                                    std::string("PgUp PgDn Home End")}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << " in " << run.out;
    }
    const std::string farewell = "See you at Borvint Party 7!\n";
    ASSERT_GE(run.out.size(), farewell.size());
    EXPECT_EQ(run.out.substr(run.out.size() - farewell.size()), farewell);
    EXPECT_EQ(filesUnder(here.path), std::set<std::string>{});
}

// Asked to write into a current folder that cannot take files (in /proc no
// file can be made, not even by root), a program says so in one line at
// the start, runs without that output and ends with status 3.
TEST(Install, AnOutputTheCurrentFolderCannotTakeIsNamedAtTheStart) {
    std::string why = folder_refusal("/proc");
    ASSERT_NE(why, "");
    const std::string dumps = "PC_DUMP: cannot write in .: " + why + "; no screens or pictures are written\n";
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string input;
        std::map<std::string, std::string> env;
        std::string line;
        const char* shown;  // the program's own output, which still comes
    } cases[] = {
        {"qb7inv", {"-h"}, "", {{"PC_DUMP", "."}}, dumps, "Command line parameters"},
        {"qb7inv", {"-h"}, "", {{"PC_SHOT", "0.1"}},
         "PC_SHOT: cannot write in the current folder: " + why + "; no pictures are taken\n",
         "Command line parameters"},
        {"telvaro", {}, "4", {{"PC_DUMP", "."}, {"PC_KEYS", "2:esc"}}, dumps, "See you at Borvint Party 7!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.line);
        ProgramCall call = installed(c.program, "/proc");
        call.args = c.args;
        call.input = c.input;
        call.env = c.env;
        ProgramRun run = run_program(call);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.line);
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    }
}

TEST(Install, ManualPagesRenderWithoutWarnings) {
    std::vector<std::string> settings = settingNames();
    for (const char* name : {"PC_DISPLAY", "PC_DOSDIR", "PC_DUMP", "PC_KEYS"})
        ASSERT_NE(std::find(settings.begin(), settings.end(), name), settings.end()) << name;
    for (const char* program : {"qb7inv", "telvaro"}) {
        std::vector<std::string> settings = settingsOf(program);
        SCOPED_TRACE(program);
        std::string page = usr(std::string("share/man/man6/") + program + ".6");
        ProgramRun groff = tool("groff", {"-ww", "-man", "-z", "-Tutf8", page});
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.err, "");
        ProgramRun man = tool("man", {"-l", page}, {{"MANWIDTH", "80"}});
        ASSERT_EQ(man.status, 0) << man.err;
        std::string upper = program;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        for (const std::string& text : {upper + "(6)", std::string("NAME"), std::string("EXIT STATUS"),
                                        std::string("share/qb7"), std::string("IMSSETUP")}) {
            if (text == "IMSSETUP" && upper != "QB7INV") continue;
            EXPECT_NE(man.out.find(text), std::string::npos) << text;
        }
        // The rule for outputs the current folder cannot take, and the
        // recording's own.
        std::string source = read_file(page);
        for (const char* rule : {"is named in one line on standard error at the start; the run goes on\n"
                                 "without it and ends with status 3.\n",
                                 "file that cannot be created ends the run with status 2 before the program\n"})
            EXPECT_NE(source.find(rule), std::string::npos) << rule;
        // Each setting the program takes heads an entry.
        for (const std::string& setting : settings) EXPECT_TRUE(headsAnEntry(man.out, setting)) << setting;
    }
}

// Each page lists the settings its program takes and no other (the reader
// plays no music: no PC_WAV, no IMSSETUP), which are the README's table;
// the exit statuses the programs end with; the keys the intro has (no F1:
// it saves no frames); examples that pipe a key that is the key alone (an
// echo's line end is Enter, which ends the show), as the README's are.
TEST(Install, ManualPagesListWhatEachProgramTakes) {
    std::vector<std::string> settings = settingNames();
    for (const std::string& name : kIntroOnly)
        EXPECT_NE(std::find(settings.begin(), settings.end(), name), settings.end()) << name << " not in the README";
    for (const char* program : {"qb7inv", "telvaro"}) {
        SCOPED_TRACE(program);
        std::string page = rendered(program);
        std::vector<std::string> takes = settingsOf(program);
        for (const std::string& setting : settings) {
            bool taken = std::find(takes.begin(), takes.end(), setting) != takes.end();
            EXPECT_EQ(headsAnEntry(page, setting), taken) << setting;
        }
        for (const char* status : {"0", "1", "2", "3"}) EXPECT_TRUE(headsAnEntry(page, status)) << status;
        EXPECT_FALSE(headsAnEntry(page, "F1"));
        EXPECT_EQ(page.find(".tga"), std::string::npos);
        std::string source = read_file(usr(std::string("share/man/man6/") + program + ".6"));
        for (const std::string& text : {"\\(lq" + std::string(program) + ": input ended at a key prompt\\(rq",
                                        std::string("the package\n.BR qb7\\-video )")})
            EXPECT_NE(source.find(text), std::string::npos) << text;
    }
    EXPECT_NE(read_file(usr("share/man/man6/telvaro.6")).find("-h\ntoo, the reader starts with its language menu."),
              std::string::npos);
    struct Examples {
        std::string file;
        bool pipes;  // has an example that pipes a key
    } examples[] = {{usr("share/man/man6/qb7inv.6"), false},
                    {usr("share/man/man6/telvaro.6"), true},
                    {std::string(QB7_SOURCE_DIR) + "/README.md", true}};
    for (const Examples& e : examples) {
        std::string text = read_file(e.file);
        EXPECT_EQ(text.find("echo 4 |"), std::string::npos) << e.file;
        EXPECT_EQ(text.find("printf 4 |") != std::string::npos, e.pipes) << e.file;
    }
}

TEST(Install, DesktopEntryIsValidAndStartsTheIntroInAWindow) {
    std::string entry = usr("share/applications/qb7inv.desktop");
    ProgramRun run = tool("desktop-file-validate", {entry});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    std::vector<std::string> lines = text_lines(read_file(entry));
    for (const char* line : {"Exec=env PC_DISPLAY=sdl qb7inv", "Icon=qb7inv", "Terminal=false"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// The packages of the build, made once per test program: cpack's output
// folder, the machine's architecture.
struct Packages {
    std::string folder, architecture, made;
    std::string deb(const std::string& name) const {
        return folder + "/" + name + "_" QB7_VERSION "_" + architecture + ".deb";
    }
};

const Packages& packages() {
    static const Packages made = [] {
        Packages p;
        p.folder = make_temp_dir("package");
        ProgramRun run = tool(QB7_CPACK, {"--config", QB7_BUILD_DIR "/CPackConfig.cmake", "-B", p.folder});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        p.made = run.out + run.err;
        p.architecture = QB7_ARCHITECTURE;
        return p;
    }();
    return made;
}

// A control field of a package, without its line end.
std::string field(const std::string& deb, const char* name) {
    ProgramRun run = tool("dpkg-deb", {"--field", deb, name});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out.empty() ? run.out : run.out.substr(0, run.out.size() - 1);
}

// The regular files a package holds, under /usr.
std::set<std::string> packageFiles(const std::string& deb) {
    ProgramRun contents = tool("dpkg-deb", {"--contents", deb});
    EXPECT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    for (const std::string& line : text_lines(contents.out)) {
        if (line.empty() || line[0] != '-') continue;
        size_t at = line.find(" ./usr/");
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) files.insert(line.substr(at + 7));
    }
    return files;
}

// The fields both packages share; no maintainer scripts (a package with
// them keeps its record, and the scripts, after apt-get remove until a
// purge); Depends as dpkg-deb --info shows it, without Highway's library,
// whose run-time part the programs and the module link in.
void expectCommonFields(const std::string& deb, const char* name, const std::string& summary) {
    SCOPED_TRACE(name);
    EXPECT_EQ(field(deb, "Package"), name);
    EXPECT_EQ(field(deb, "Version"), QB7_VERSION);
    EXPECT_EQ(field(deb, "Architecture"), packages().architecture);
    EXPECT_EQ(field(deb, "Section"), "games");
    std::string maintainer = field(deb, "Maintainer"), named = "The qb7 project <", domain = ".example>";
    EXPECT_EQ(maintainer.compare(0, named.size(), named), 0) << maintainer;
    EXPECT_NE(maintainer.find('@'), std::string::npos) << maintainer;
    ASSERT_GE(maintainer.size(), domain.size());
    EXPECT_EQ(maintainer.substr(maintainer.size() - domain.size()), domain);
    EXPECT_EQ(text_lines(field(deb, "Description") + "\n").at(0), summary);
    ProgramRun info = tool("dpkg-deb", {"--info", deb});
    EXPECT_EQ(info.status, 0);
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        EXPECT_EQ(info.out.find(std::string(" ") + script + " "), std::string::npos) << script << " in " << info.out;
    EXPECT_NE(info.out.find(" Depends: " + field(deb, "Depends") + "\n"), std::string::npos) << info.out;
    EXPECT_EQ(field(deb, "Depends").find("libhwy"), std::string::npos) << field(deb, "Depends");
}

const char* const kFfmpegLibraries[] = {"libavcodec", "libavformat", "libswresample", "libavutil"};

// The package qb7 holds exactly what an installation under /usr holds but
// the recorder module, and names what it needs: the libraries the programs
// link and load (SDL, Xlib), not FFmpeg's; it recommends the recorder.
TEST(Package, ControlFieldsAndFileList) {
    std::string deb = packages().deb("qb7");
    ASSERT_TRUE(fs::exists(deb)) << packages().made;
    expectCommonFields(deb, "qb7", "invitation intro of the Borvint Party 7 and its information-file reader");
    std::string depends = field(deb, "Depends");
    for (const char* library : {"libc6 ", "libstdc++6 ", "libxmp4 ", "libpng16-16 ", "libasound2 ", "libsdl2-2.0-0 ",
                                "libx11-6 "})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    for (const char* library : kFfmpegLibraries)
        EXPECT_EQ(depends.find(library), std::string::npos) << library << " in " << depends;
    EXPECT_EQ(field(deb, "Recommends"), "qb7-video");
    EXPECT_EQ(packageFiles(deb), programFiles());
}

// The package qb7-video holds the recorder module alone, needs FFmpeg's
// libraries and the programs of its own version.
TEST(Package, TheRecorderIsAPackageOfItsOwn) {
    std::string deb = packages().deb("qb7-video");
    ASSERT_TRUE(fs::exists(deb)) << packages().made;
    expectCommonFields(deb, "qb7-video", "video recorder of the Borvint Party 7's intro and reader");
    std::string depends = field(deb, "Depends");
    EXPECT_EQ(depends.compare(0, std::string("qb7 (= " QB7_VERSION "), ").size(), "qb7 (= " QB7_VERSION "), "), 0)
        << depends;
    for (const char* library : {"libc6 ", "libstdc++6 "})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    for (const char* library : kFfmpegLibraries)
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    EXPECT_EQ(field(deb, "Recommends"), "");
    EXPECT_EQ(packageFiles(deb), kVideoFiles);
    // The two packages together are the whole installation, with no file
    // in both.
    std::set<std::string> both = packageFiles(packages().deb("qb7")), video = packageFiles(deb);
    size_t apart = both.size() + video.size();
    both.insert(video.begin(), video.end());
    EXPECT_EQ(both.size(), apart);
    EXPECT_EQ(both, expectedFiles());
}

}  // namespace
