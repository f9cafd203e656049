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

// The folder the build is installed into (DESTDIR), once per test program.
const std::string& root() {
    static const std::string folder = [] {
        std::string dest = make_temp_dir("destdir");
        ProgramRun run = tool(QB7_CMAKE, {"--install", QB7_BUILD_DIR, "--prefix", "/usr"}, {{"DESTDIR", dest}});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return dest;
    }();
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

// Every file an installation holds, under the prefix.
std::set<std::string> expectedFiles() {
    std::string data = QB7_INSTALL_DATADIR;
    std::set<std::string> files = {"bin/qb7inv", "bin/telvaro", data + "/qb7inv.pak", data + "/qb7inv.files",
                                   data + "/telvaro.files", "share/man/man6/qb7inv.6", "share/man/man6/telvaro.6",
                                   "share/applications/qb7inv.desktop", "share/doc/qb7/README.md",
                                   "share/doc/qb7/NOTES.md", QB7_INSTALL_MODULEDIR "/qb7-video.so"};
    for (const char* name : {"foto1.pcx", "foto2.pcx", "foto3.pcx", "foto4.pcx", "titulo1.pcx", "titulo2.pcx",
                             "particle.pcx", "plano1.pcx", "plano2.pcx", "fuente.fnt", "qb7inv.it"})
        files.insert(data + "/data/" + name);
    for (std::string language : kLanguages) {
        std::string upper = language;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        files.insert(data + "/qb7_" + language + ".txt");
        files.insert(data + "/QB7_" + upper + ".NFO");
    }
    for (int size : kIconSizes) {
        std::string side = std::to_string(size);
        files.insert("share/icons/hicolor/" + side + "x" + side + "/apps/qb7inv.png");
    }
    return files;
}

ProgramCall installed(const std::string& program, const std::string& workdir) {
    ProgramCall call;
    call.program = usr("bin/" + program);
    call.workdir = workdir;
    call.timeoutSeconds = 280;
    return call;
}

// The PC_* settings the README's table lists.
std::vector<std::string> settingNames() {
    ProgramRun run = tool("bash", {std::string(QB7_SOURCE_DIR) + "/scripts/settings-table.sh"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    const std::string start = "| `PC_";
    for (const std::string& line : text_lines(run.out))
        if (line.compare(0, start.size(), start) == 0) names.push_back(line.substr(3, line.find('`', 3) - 3));
    return names;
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
    EXPECT_EQ(read_file(data + "/qb7inv.files"), "qb7inv.pak\ndata\n");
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

// A folder that holds some of its data is the intro's own, whatever it
// lacks: a data folder without the font gives the intro's own failure.
TEST(Install, AFolderWithSomeOfItsDataIsTheOnlyOneLookedIn) {
    TempFolder here("installed-partial");
    fs::create_directory(here.path + "/data");
    ProgramCall call = installed("qb7inv", here.path);
    call.args = {"-l3"};
    ProgramRun run = run_program(call);
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("No pak file. Loading from diskfiles..."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("An error ocurred initializing or loading data."), std::string::npos) << run.out;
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
        // Each setting heads an entry: a tag at the page's indent, alone on
        // its line or followed by the text when it is short.
        for (const std::string& setting : settings) {
            bool heads = false;
            for (const std::string& line : text_lines(man.out))
                heads = heads || line == "       " + setting || line.compare(0, 8 + setting.size(), "       " + setting + " ") == 0;
            EXPECT_TRUE(heads) << setting;
        }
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

// The package holds exactly what an installation under /usr holds, and
// names what it needs.
TEST(Package, ControlFieldsAndFileList) {
    TempFolder out("package");
    ProgramRun made = tool(QB7_CPACK, {"--config", QB7_BUILD_DIR "/CPackConfig.cmake", "-B", out.path});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string architecture = QB7_ARCHITECTURE;
    ASSERT_FALSE(architecture.empty());
    std::string deb = out.path + "/qb7_" QB7_VERSION "_" + architecture + ".deb";
    ASSERT_TRUE(fs::exists(deb)) << made.out;

    auto field = [&](const char* name) {
        ProgramRun run = tool("dpkg-deb", {"--field", deb, name});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out.empty() ? run.out : run.out.substr(0, run.out.size() - 1);
    };
    EXPECT_EQ(field("Package"), "qb7");
    EXPECT_EQ(field("Version"), QB7_VERSION);
    EXPECT_EQ(field("Architecture"), architecture);
    EXPECT_EQ(field("Section"), "games");
    std::string maintainer = field("Maintainer"), named = "The qb7 project <", domain = ".example>";
    EXPECT_EQ(maintainer.compare(0, named.size(), named), 0) << maintainer;
    EXPECT_NE(maintainer.find('@'), std::string::npos) << maintainer;
    ASSERT_GE(maintainer.size(), domain.size());
    EXPECT_EQ(maintainer.substr(maintainer.size() - domain.size()), domain);
    EXPECT_EQ(text_lines(field("Description") + "\n").at(0),
              "invitation intro of the Borvint Party 7 and its information-file reader");
    std::string depends = field("Depends");
    // Linked by the programs, loaded by them (SDL, Xlib), linked by the
    // recorder module they load for PC_VIDEO (FFmpeg's).
    for (const char* library : {"libc6 ", "libstdc++6 ", "libxmp4 ", "libpng16-16 ", "libasound2 ", "libsdl2-2.0-0 ",
                                "libx11-6 ", "libavcodec", "libavformat", "libswscale", "libswresample", "libavutil"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    ProgramRun info = tool("dpkg-deb", {"--info", deb});
    EXPECT_EQ(info.status, 0);
    // No maintainer scripts: a package with them keeps its record (and the
    // scripts) after apt-get remove, until a purge.
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        EXPECT_EQ(info.out.find(std::string(" ") + script + " "), std::string::npos) << script << " in " << info.out;
    EXPECT_NE(info.out.find(" Depends: " + depends + "\n"), std::string::npos) << info.out;

    ProgramRun contents = tool("dpkg-deb", {"--contents", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    for (const std::string& line : text_lines(contents.out)) {
        if (line.empty() || line[0] != '-') continue;
        size_t at = line.find(" ./usr/");
        ASSERT_NE(at, std::string::npos) << line;
        files.insert(line.substr(at + 7));
    }
    EXPECT_EQ(files, expectedFiles());
}

}  // namespace
