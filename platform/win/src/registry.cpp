// The registry: one tree per process, kept in step with its file.
//
// The file is text. Its first line names the format and its version, its last line is
// "END"; between them, a "K" line opens a key and the "V" lines after it are that key's
// values:
//
//   QELREG 1
//   K HKLM SOFTWARE\Classes\QELSDK.QelIRSDK
//   V 1 51004500000000 Name
//   END
//
// A key line gives the root (HKCU or HKLM) and the path, its names joined by '\'. A value
// line gives the type in decimal, the data in hex ("-" when empty) and the name (nothing
// for the default value). In names, every character but printable ASCII is written as
// %XXXX, the UTF-16 unit in hex; so are '%' and '\' themselves.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// parse refuses any text whose first line differs from this one. A file in another format
// therefore counts as unreadable: load sets it aside and starts with an empty tree.
constexpr const char* kFirstLine = "QELREG 1";
constexpr const char* kLastLine = "END";

// One named value. The name keeps the spelling it was first set with, and Key::value matches it
// case-blind. The data is raw bytes. The A entry points convert string types to and from UTF-16LE,
// so the tree and the file hold one encoding.
struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Children are owned through unique_ptr, so a Key keeps its address while siblings are added or
// erased. The parse trail and the Key pointers held during one locked call depend on that.
struct Key {
    std::u16string name;
    std::map<std::u16string, std::unique_ptr<Key>> children;  // by folded name, so enumerated in order
    std::vector<Value> values;                                  // in the order they were first set

    // Finds a child by its folded name, so "Software" and "SOFTWARE" reach the same key. It
    // returns null when the child is absent and never creates one.
    Key* child(std::u16string_view name) const
    {
        auto it = children.find(win::detail::fold_case(name));
        return it == children.end() ? nullptr : it->second.get();
    }
    // Returns the child, making it when absent. The stored spelling is the one from the first
    // creation; later calls in other case reuse that key. created may be null, and otherwise tells
    // whether the key was made by this call.
    Key* make_child(const std::u16string& name, bool* created)
    {
        // operator[] inserts an empty slot for a new folded name, so !slot is what tells a fresh
        // entry from an existing one.
        std::unique_ptr<Key>& slot = children[win::detail::fold_case(name)];
        if (created) *created = !slot;
        if (!slot) {
            slot = std::make_unique<Key>();
            slot->name = name;
        }
        return slot.get();
    }
    // A linear, case-blind search. Values live in a vector to keep their order, so a lookup costs
    // one comparison per value of the key.
    Value* value(std::u16string_view name)
    {
        for (Value& v : values)
            if (win::WideCompareNoCase(v.name, name) == 0) return &v;
        return nullptr;
    }
};

// The enumerators index roots_ and kRootNames. serialize walks them in this order, so HKCU is
// always written before HKLM.
enum Root { CurrentUser = 0, LocalMachine = 1, RootCount = 2 };
const char* const kRootNames[RootCount] = {"HKCU", "HKLM"};

using Path = std::vector<std::u16string>;

// Where a handle points: a root and the names below it. Handles are paths, not nodes, so
// they stay good when the tree is read again from the file.
struct Location {
    Root root = CurrentUser;
    Path path;
    // Only predefined_location sets this flag. new_handle clears it, so the key of an opened
    // handle can go missing.
    bool predefined = false;  // a root handle, whose key always exists
};

// What an HKEY handed out points to. The handle value is the address of one of these, and it stays
// registered in Registry::handles until RegCloseKey.
struct OpenKey {
    Location location;
};

// Lets refresh tell whether the file changed under this process. A rename from another writer
// gives a new inode; a write in place changes the size or the time.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileStamp& o) const
    {
        // Every field must match. The nanosecond part tells apart two writes made within the same
        // second.
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// st_mtim is the timespec form of the modification time in struct stat.
FileStamp stamp_of(const struct stat& st) { return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

// Text form

void append_escaped(std::string& out, std::u16string_view name)
{
    // Escapes are written in upper case, and hex_digit accepts either case when reading them back.
    static const char* const hex = "0123456789ABCDEF";
    for (char16_t u : name) {
        // Space, controls, non-ASCII units, '%' and '\' are escaped. A name therefore never holds
        // the ' ' field separator or the '\' path separator. For example, "My Docs" is written as
        // "My%0020Docs".
        if (u > 0x20 && u < 0x7F && u != u'%' && u != u'\\') {
            out.push_back(static_cast<char>(u));
        } else {
            out.push_back('%');
            // Emits four digits from the high nibble down, shifting by 12, 8, 4 and 0. For
            // example, 0x00E9 becomes %00E9.
            for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(u >> shift) & 0xF]);
        }
    }
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The inverse of append_escaped. It refuses any byte that append_escaped never writes raw, and any
// '%' followed by fewer than four hex digits. Empty text gives an empty name and true.
bool unescape(std::string_view text, std::u16string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The escape needs the '%' plus four digits, five characters from i. A name ending in
            // "%00" fails here.
            if (text.size() - i < 5) return false;
            unsigned unit = 0;
            for (size_t k = 1; k <= 4; ++k) {
                const int d = hex_digit(text[i + k]);
                if (d < 0) return false;
                unit = unit * 16 + static_cast<unsigned>(d);
            }
            out->push_back(static_cast<char16_t>(unit));
            // Passes the four digits; the loop's ++i then moves past the last one.
            i += 4;
        } else if (c > 0x20 && c < 0x7F && c != '\\') {
            out->push_back(static_cast<char16_t>(c));
        } else {
            return false;
        }
    }
    return true;
}

// Writes this key's line, then its values in stored order, then each child depth first in
// folded-name order. path holds this key's escaped path; it is extended for each child and cut
// back afterwards, so no level copies it.
void write_key(std::string& out, const Key& key, Root root, std::string& path)
{
    out += "K ";
    out += kRootNames[root];
    // A root's own line has no path field, for example "K HKCU".
    if (!path.empty()) {
        out += ' ';
        out += path;
    }
    out += '\n';
    static const char* const hex = "0123456789abcdef";
    for (const Value& v : key.values) {
        // The type is written in decimal and the data in lower-case hex. For example, REG_SZ "A"
        // with its terminator is four bytes, 41 00 00 00, and is written as "V 1 41000000 Name".
        out += "V " + std::to_string(v.type) + ' ';
        // Empty data is written as "-" so the data field is never blank. A blank field would shift
        // the name into the data position when the line is split on spaces.
        if (v.data.empty()) out += '-';
        for (BYTE b : v.data) {
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
        // The default value (empty name) gets no third field. parse reads a missing third field as
        // the empty name.
        if (!v.name.empty()) {
            out += ' ';
            append_escaped(out, v.name);
        }
        out += '\n';
    }
    for (const auto& [folded, child] : key.children) {
        const size_t mark = path.size();
        if (!path.empty()) path += '\\';
        append_escaped(path, child->name);
        write_key(out, *child, root, path);
        path.resize(mark);
    }
}

// Both root lines are written even when a root is empty, so a saved file always has at least four
// lines.
std::string serialize(const Key (&roots)[RootCount])
{
    std::string out = kFirstLine;
    out += '\n';
    for (int r = 0; r < RootCount; ++r) {
        std::string path;
        write_key(out, roots[r], static_cast<Root>(r), path);
    }
    out += kLastLine;
    out += '\n';
    return out;
}

// Splits into at most maxParts pieces, and the last piece keeps any further separators. For
// example, "a b c" split on ' ' into 2 gives "a" and "b c". Empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator, size_t maxParts)
{
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < maxParts) {
        const size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

// Reads the text form into the roots; false when any line breaks the form.
bool parse(std::string_view text, Key (&roots)[RootCount])
{
    // Splits into every line. The checks that follow need the exact first line, "END" as the
    // next-to-last piece, and an empty piece after the final line break.
    std::vector<std::string_view> lines = split(text, '\n', SIZE_MAX);
    // The text ends with a line break, so the last split is empty.
    if (lines.size() < 3 || !lines.back().empty() || lines.front() != kFirstLine || lines[lines.size() - 2] != kLastLine)
        return false;
    // The key that following V lines belong to. It is null until the first K line, so a V line
    // before any key is refused.
    Key* current = nullptr;
    // Keys are written depth first, so a key's path mostly repeats the one before it: the
    // keys of the names they share are taken from the trail of the line before rather
    // than looked up again (the tree never moves a key it holds).
    int trailRoot = -1;
    // For each depth of the previous key line: the escaped name as written and the key it resolved
    // to.
    std::vector<std::pair<std::string_view, Key*>> trail;
    // Skips the first line and the last two pieces (the end line and the empty piece after it).
    for (size_t i = 1; i + 2 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.rfind("K ", 0) == 0) {
            // At most two fields, the root and the path. Escaped names contain no spaces, so the
            // path is never split further.
            const std::vector<std::string_view> fields = split(line.substr(2), ' ', 2);
            int root = -1;
            for (int r = 0; r < RootCount; ++r)
                if (fields[0] == kRootNames[r]) root = r;
            if (root < 0) return false;
            // A trail belongs to one root. A key line under another root starts again from that
            // root's key.
            if (root != trailRoot) trail.clear();
            trailRoot = root;
            current = &roots[root];
            size_t depth = 0;
            if (fields.size() == 2) {
                for (std::string_view part : split(fields[1], '\\', SIZE_MAX)) {
                    // Reuses a key when the name text at this depth equals the previous line's.
                    // For example, after "A\B\C", the line "A\B\D" takes A and B from the trail
                    // and looks up only D.
                    if (depth < trail.size() && trail[depth].first == part) {
                        current = trail[depth++].second;
                        continue;
                    }
                    // Once the paths diverge, deeper entries from the previous line are dropped,
                    // so trail[depth] stays the parent chain of current.
                    trail.resize(depth);
                    std::u16string name;
                    // An empty name, as in "A\\B" or a trailing '\', is refused here.
                    // split_sub_key, by contrast, passes over empty names.
                    if (part.empty() || !unescape(part, &name)) return false;
                    // make_child both creates a key and reopens one whose path repeats. A key line
                    // adds its key even when no values follow it.
                    current = current->make_child(name, nullptr);
                    trail.emplace_back(part, current);
                    ++depth;
                }
            }
            // Leaves the trail holding exactly the names of this line.
            trail.resize(depth);
        } else if (line.rfind("V ", 0) == 0) {
            if (!current) return false;
            // Up to three fields: type, data and name. The name field takes the rest of the line.
            const std::vector<std::string_view> fields = split(line.substr(2), ' ', 3);
            // At most ten digits, so the 64-bit accumulation below cannot overflow before the
            // DWORD range check.
            if (fields.size() < 2 || fields[0].empty() || fields[0].size() > 10) return false;
            unsigned long long type = 0;
            for (char c : fields[0]) {
                if (c < '0' || c > '9') return false;
                type = type * 10 + static_cast<unsigned>(c - '0');
            }
            // The largest accepted type is 4294967295.
            if (type > 0xFFFFFFFFull) return false;
            std::vector<BYTE> data;
            if (fields[1] != "-") {
                // Two hex digits per byte, so an odd length cannot be data.
                if (fields[1].size() % 2 != 0) return false;
                data.reserve(fields[1].size() / 2);
                for (size_t k = 0; k < fields[1].size(); k += 2) {
                    const int hi = hex_digit(fields[1][k]);
                    const int lo = hex_digit(fields[1][k + 1]);
                    if (hi < 0 || lo < 0) return false;
                    data.push_back(static_cast<BYTE>(hi * 16 + lo));
                }
            }
            std::u16string name;
            // A third field that is present but empty (a line ending in a space) is refused,
            // because the default value is written with no third field.
            if (fields.size() == 3 && (fields[2].empty() || !unescape(fields[2], &name))) return false;
            // A name repeated within one key replaces the earlier value's type and data, which
            // keeps its first position.
            Value* existing = current->value(name);
            if (!existing) {
                // The type 0 placeholder is overwritten just below.
                current->values.push_back(Value{name, 0, {}});
                existing = &current->values.back();
            }
            existing->type = static_cast<DWORD>(type);
            existing->data = std::move(data);
        } else {
            return false;
        }
    }
    return true;
}

// The base is XDG_DATA_HOME when it is absolute; otherwise HOME, then the passwd home directory,
// then /tmp, each followed by .local/share. For example, HOME=/home/u with no XDG_DATA_HOME puts
// the file under /home/u/.local/share.
std::string default_file()
{
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/dovrant/registry";
}

// A non-empty QEL_REGISTRY wins. It is read again on every call, so changing it switches files at
// the next refresh and gives a new lock file.
std::string current_file()
{
    const char* file = std::getenv("QEL_REGISTRY");
    return file && *file ? std::string(file) : default_file();
}

// The tree, the file it mirrors and the open handles. A change runs as: take lock, take FileLock,
// refresh, edit, save. Refreshing only under the file lock keeps another process's write from
// landing between the read and the save.
class Registry {
public:
    // Guards every member here, including handles and deniedWrites. Each entry point takes it
    // before it resolves a handle.
    std::mutex lock;

    // Reads the file again when the setting names another one or another process has
    // replaced it since this process last read or wrote it.
    void refresh()
    {
        // Compares the whole path, so pointing the override at another file reloads at once.
        const std::string file = current_file();
        if (file != file_) {
            load(file);
            return;
        }
        struct stat st {};
        // The file is gone. If a stamp existed, the file had been read or written before, so load
        // runs again (seeding or starting empty). With no stamp the tree is kept, which covers a
        // seeded tree not yet saved.
        if (stat(file_.c_str(), &st) != 0) {
            if (haveStamp_) load(file_);
            return;
        }
        // A stamp differing in any field reloads the whole tree, as does an existing file with no
        // stamp.
        if (!haveStamp_ || !(stamp_of(st) == stamp_)) load(file_);
    }

    // Writes the whole tree beside the file and renames it over it. When that fails the
    // tree goes back to what the file holds, so memory never claims what was not kept.
    LONG save()
    {
        // Serialises the whole tree, so every save rewrites the full file, whatever size the
        // change.
        const std::string text = serialize(roots_);
        if (write_file(text)) {
            savedText_ = text;
            return ERROR_SUCCESS;
        }
        // parse can fill roots partly before failing, so the tree is cleared both before and after
        // the attempt. savedText_ is empty after a fresh seed; it then splits into one piece,
        // fails the size check, and the roots stay empty.
        for (Key& root : roots_) root = Key{};
        if (!parse(savedText_, roots_))
            for (Key& root : roots_) root = Key{};
        return ERROR_CANTWRITE;
    }

    // Serialises writers of the file across processes for one change.
    class FileLock {
    public:
        // Opens or reuses the lock file next to the current file and takes an exclusive flock,
        // retrying when a signal interrupts it. If the lock file cannot be opened (fd -1), the
        // change goes ahead without the lock.
        explicit FileLock(Registry& r) : fd_(r.lock_fd())
        {
            if (fd_ >= 0)
                while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
                }
        }
        // Releases the lock but leaves the descriptor open for lock_fd to reuse.
        ~FileLock()
        {
            if (fd_ >= 0) flock(fd_, LOCK_UN);
        }
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;

    private:
        int fd_;
    };

    // No bounds check; r comes from the Root enum.
    Key& root(Root r) { return roots_[r]; }

    // Every OpenKey handed out and not yet closed. location_of and RegCloseKey test membership
    // before any dereference, so an HKEY not in the set gets ERROR_INVALID_HANDLE.
    std::set<OpenKey*> handles;
    // Keys below which every change is refused, as for a user without the right.
    std::vector<Location> deniedWrites;

private:
    // Resets all state first, so every early return leaves an empty tree, no stamp and no saved
    // text.
    void load(const std::string& file)
    {
        file_ = file;
        haveStamp_ = false;
        savedText_.clear();
        for (Key& root : roots_) root = Key{};

        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A missing file means a fresh installation, which is seeded in memory only; the file
            // appears with the first save. Any other open failure sets the file aside.
            if (errno != ENOENT) set_aside(file);
            else seed_fresh_installation(roots_[CurrentUser], roots_[LocalMachine]);
            return;
        }
        struct stat st {};
        // Something other than a regular file, such as a directory, gives an empty tree. It is
        // neither stamped nor set aside.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return;
        }
        std::string text;
        bool readable = true;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A read interrupted by a signal is retried. Any other error marks the text
            // unreadable, and 0 ends at end of file.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readable = false;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        // A read error or parse failure clears the partly filled tree and renames the file aside,
        // so the next save cannot overwrite it.
        if (!readable || !parse(text, roots_)) {
            for (Key& root : roots_) root = Key{};
            set_aside(file);
            return;
        }
        // The stamp comes from the fstat taken before reading, the same one refresh compares with
        // stat.
        stamp_ = stamp_of(st);
        haveStamp_ = true;
        savedText_ = std::move(text);
    }

    // A registry that does not exist yet is a fresh installation: it has the regional
    // settings such an installation writes for the user's locale, so that dates and times
    // read the same way everywhere until the user changes them. Locales without a table
    // here get nothing, and the readers' own defaults apply.
    static void seed_fresh_installation(Key& currentUser, Key& localMachine)
    {
        // The folders are seeded for every locale; only the regional values below depend on it.
        seed_shell_folders(currentUser, localMachine);
        // The order of precedence is LC_ALL, then LC_TIME, then LANG. Empty values are passed
        // over.
        const char* locale = std::getenv("LC_ALL");
        if (!locale || !*locale) locale = std::getenv("LC_TIME");
        if (!locale || !*locale) locale = std::getenv("LANG");
        const std::string name = locale ? locale : "";
        // For example, unset, "C.UTF-8", "POSIX" and "en_GB.UTF-8" all count as English, while
        // "de_DE.UTF-8" returns after the folders only.
        const bool english = name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 ||
                             name.rfind("en", 0) == 0;
        if (!english) return;
        static const std::pair<const char16_t*, const char16_t*> kEnglish[] = {
            {u"sShortDate", u"M/d/yyyy"}, {u"sDate", u"/"},    {u"sTime", u":"},     {u"s1159", u"AM"},
            {u"s2359", u"PM"},            {u"iTime", u"0"},    {u"iTLZero", u"0"},   {u"sDecimal", u"."},
            {u"sList", u","},
        };
        // HKCU\Control Panel\International, the key the profile's [intl] section reads.
        Key* intl = currentUser.make_child(u"Control Panel", nullptr)->make_child(u"International", nullptr);
        // Values are pushed without a name check; the tree is fresh, so none exist yet.
        for (const auto& [valueName, text] : kEnglish) {
            Value v;
            v.name = valueName;
            v.type = REG_SZ;
            // Writes each unit low byte first and includes the terminating zero. For example, "/"
            // becomes 2F 00 00 00.
            for (const char16_t* c = text;; ++c) {
                v.data.push_back(static_cast<BYTE>(*c & 0xFF));
                v.data.push_back(static_cast<BYTE>(*c >> 8));
                if (*c == 0) break;
            }
            intl->values.push_back(std::move(v));
        }
    }

    // The same UTF-16LE encoding for a std::u16string, with the two-byte terminator appended after
    // the text.
    static Value text_value(const char16_t* name, const std::u16string& text)
    {
        Value v;
        v.name = name;
        v.type = REG_SZ;
        for (char16_t c : text) {
            v.data.push_back(static_cast<BYTE>(c & 0xFF));
            v.data.push_back(static_cast<BYTE>(c >> 8));
        }
        v.data.push_back(0);
        v.data.push_back(0);
        return v;
    }

    // The shell's folders of a fresh installation: the user's documents and the machine's
    // shared documents and application data, each a folder in the layer's per-user data
    // folder, made when the registry is seeded so that programs find them in place.
    static void seed_shell_folders(Key& currentUser, Key& localMachine)
    {
        namespace fs = std::filesystem;
        // The base is the override file's directory, else a folder under an absolute
        // XDG_DATA_HOME, else one under HOME's .local/share. Unlike default_file there is no
        // passwd or /tmp fallback: with none of these set, no folders or values are seeded.
        fs::path base;
        if (const char* registry = std::getenv("QEL_REGISTRY"); registry && registry[0]) {
            base = fs::path(registry).parent_path();
        } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
            base = fs::path(data) / "Dovrant";
        } else if (const char* home = std::getenv("HOME"); home && home[0]) {
            base = fs::path(home) / ".local" / "share" / "Dovrant";
        } else {
            return;
        }
        std::error_code ec;
        // Makes the base absolute against the working directory, so a relative override still
        // stores absolute paths.
        base = fs::absolute(base, ec);
        if (ec) return;
        // Each root spells its software key as the platform's installation does.
        const auto folders = [](Key& root, const char16_t* software) {
            Key* key = root.make_child(software, nullptr);
            for (const char16_t* name : {u"Microsoft", u"Windows", u"CurrentVersion", u"Explorer", u"Shell Folders"})
                key = key->make_child(name, nullptr);
            return key;
        };
        // Directory creation errors land in ec and are not checked. The value is stored whether or
        // not the folder was made.
        const auto add = [&](Key* key, const char16_t* name, const char* folder) {
            const fs::path path = base / folder;
            fs::create_directories(path, ec);
            // The path's text is converted from UTF-8 to UTF-16 before being stored as REG_SZ
            // data.
            key->values.push_back(text_value(name, win::Utf8ToWide(path.string())));
        };
        Key* machine = folders(localMachine, u"SOFTWARE");
        add(machine, u"Common Documents", "Shared Documents");
        add(machine, u"Common AppData", "Shared Application Data");
        add(folders(currentUser, u"Software"), u"Personal", "My Documents");
    }

    // A file that cannot be read is kept under another name, never overwritten.
    static void set_aside(const std::string& file)
    {
        // Tries ".corrupt", then ".corrupt.1" upward to ".corrupt.99", taking the first name that
        // access reports absent.
        std::string target = file + ".corrupt";
        for (int n = 1; n < 100 && access(target.c_str(), F_OK) == 0; ++n) target = file + ".corrupt." + std::to_string(n);
        if (::rename(file.c_str(), target.c_str()) == 0)
            std::fprintf(stderr, "registry: %s could not be read; kept as %s, starting empty\n", file.c_str(),
                         target.c_str());
        else
            std::fprintf(stderr, "registry: %s could not be read; starting empty\n", file.c_str());
    }

    // The temporary name carries the process id, so two processes never write the same temporary
    // file. Errors from making the parent directory are left for open to report.
    bool write_file(const std::string& text)
    {
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(file_).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        const std::string temp = file_ + "." + std::to_string(getpid()) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A zero or failed write other than an interrupt stops the loop. The short count then
            // fails the ok test.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        struct stat st {};
        // The fstat on the temporary descriptor, before close and rename, captures the stamp the
        // renamed file will carry.
        const bool ok = done == text.size() && fstat(fd, &st) == 0;
        // The rename replaces the file in one step, so a reader sees either the old or the new
        // text whole. On any failure the temporary file is removed and the file is left as it was.
        if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        // The rename keeps the inode, size and time, so this is the file as it now stands.
        stamp_ = stamp_of(st);
        haveStamp_ = true;
        return true;
    }

    // Reopens only when the current file's path changes; closing the old descriptor releases any
    // lock on it. A failed open is remembered as -1 for that path and not retried until the path
    // changes.
    int lock_fd()
    {
        const std::string path = current_file() + ".lock";
        if (path == lockPath_) return lockFd_;
        if (lockFd_ >= 0) ::close(lockFd_);
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        lockPath_ = path;
        return lockFd_;
    }

    // One tree per Root, indexed by the enum.
    Key roots_[RootCount];
    std::string file_;
    FileStamp stamp_;
    bool haveStamp_ = false;
    std::string savedText_;  // the file's text as last read or written
    std::string lockPath_;
    int lockFd_ = -1;
};

// Made on first use and never deleted, so calls made during static destruction still find it. The
// initialisation of a function-local static is synchronised by the language.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// Handles and paths

const Path& classes_path()
{
    // The classes root is the machine's SOFTWARE\Classes; nothing per user is merged into it.
    static const Path path{u"SOFTWARE", u"Classes"};
    return path;
}

// Maps the three root handles to their locations with predefined set. Any other handle value
// returns false and leaves out untouched.
bool predefined_location(HKEY hKey, Location* out)
{
    if (hKey == HKEY_CURRENT_USER) {
        *out = Location{CurrentUser, {}, true};
    } else if (hKey == HKEY_LOCAL_MACHINE) {
        *out = Location{LocalMachine, {}, true};
    } else if (hKey == HKEY_CLASSES_ROOT) {
        *out = Location{LocalMachine, classes_path(), true};
    } else {
        return false;
    }
    return true;
}

bool is_predefined(HKEY hKey)
{
    Location ignored;
    return predefined_location(hKey, &ignored);
}

// Under the registry's lock.
LONG location_of(Registry& r, HKEY hKey, Location* out)
{
    // Root handles are resolved first and are never looked up in handles.
    if (predefined_location(hKey, out)) return ERROR_SUCCESS;
    // The cast is only compared against the set; open is dereferenced only after membership is
    // found.
    auto* open = reinterpret_cast<OpenKey*>(hKey);
    if (!hKey || r.handles.count(open) == 0) return ERROR_INVALID_HANDLE;
    *out = open->location;
    return ERROR_SUCCESS;
}

// Under the registry's lock: whether a change of the key at location + below is refused.
bool write_denied(const Registry& r, const Location& location, const Path& below = {})
{
    // Denials under the other root are passed over.
    for (const Location& denied : r.deniedWrites) {
        if (denied.root != location.root) continue;
        // A denial deeper than the key does not apply. For example, denying HKCU\A\B refuses
        // HKCU\A\B and HKCU\A\B\C but not HKCU\A.
        const size_t depth = location.path.size() + below.size();
        if (denied.path.size() > depth) continue;
        bool inside = true;
        for (size_t i = 0; i < denied.path.size() && inside; ++i) {
            const std::u16string& name = i < location.path.size() ? location.path[i] : below[i - location.path.size()];
            // Names compare folded, as key lookup does, so a difference in case does not slip past
            // a denial.
            inside = win::detail::fold_case(name) == win::detail::fold_case(denied.path[i]);
        }
        if (inside) return true;
    }
    return false;
}

// A sub key is names separated by '\'; empty names between separators are passed over,
// but a leading separator is refused.
LONG split_sub_key(LPCWSTR subKey, Path* parts)
{
    // For example, "A\\\\B\\" gives {A, B}, a leading '\' gives ERROR_BAD_PATHNAME, and null or
    // empty gives an empty path.
    parts->clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    if (*subKey == u'\\') return ERROR_BAD_PATHNAME;
    std::u16string name;
    for (LPCWSTR p = subKey;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!name.empty()) parts->push_back(std::move(name));
            name.clear();
            if (*p == 0) break;
        } else {
            name.push_back(*p);
        }
    }
    return ERROR_SUCCESS;
}

// Follows the first count names, stopping at null once one is missing. Callers pass path.size() -
// 1 to reach a parent.
Key* walk(Key* key, const Path& path, size_t count)
{
    for (size_t i = 0; i < count && key; ++i) key = key->child(path[i]);
    return key;
}

// The key a location names for reading. A root handle's key always exists, even when
// nothing is stored below it yet.
LONG key_for_read(Registry& r, const Location& location, Key** out)
{
    // A shared key with no children or values, handed out for a root that has nothing stored yet.
    static Key empty;
    Key* key = walk(&r.root(location.root), location.path, location.path.size());
    // Only root handles fall back. An opened handle whose key has been deleted gets
    // ERROR_KEY_DELETED.
    if (!key && location.predefined) key = &empty;
    if (!key) return ERROR_KEY_DELETED;
    *out = key;
    return ERROR_SUCCESS;
}

// Missing keys on the path are made only for a root location, such as the classes root's
// SOFTWARE\Classes. A deleted key of an opened handle gives ERROR_KEY_DELETED instead of being
// made again.
LONG key_for_write(Registry& r, const Location& location, Key** out)
{
    Key* key = &r.root(location.root);
    for (const std::u16string& name : location.path) {
        Key* next = key->child(name);
        if (!next) {
            if (!location.predefined) return ERROR_KEY_DELETED;
            next = key->make_child(name, nullptr);
        }
        key = next;
    }
    *out = key;
    return ERROR_SUCCESS;
}

// Clears predefined so the stored path acts as an ordinary opened key. The OpenKey lives until
// RegCloseKey erases it from handles and deletes it.
HKEY new_handle(Registry& r, Location location)
{
    location.predefined = false;
    auto* open = new OpenKey{std::move(location)};
    r.handles.insert(open);
    return reinterpret_cast<HKEY>(open);
}

// Null becomes the empty name, the default value.
std::u16string wide_name(LPCWSTR name) { return name ? std::u16string(name) : std::u16string(); }

bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::vector<BYTE> utf16le_bytes(std::u16string_view text)
{
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t u : text) {
        bytes.push_back(static_cast<BYTE>(u & 0xFF));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    return bytes;
}

// An odd trailing byte is dropped. Zero units in the data, terminators included, stay in the text.
std::u16string utf16le_text(const std::vector<BYTE>& bytes)
{
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | (static_cast<unsigned>(bytes[i + 1]) << 8)));
    return text;
}

// The platform's answer for data: the size alone when there is no buffer, MORE_DATA and
// the size needed when the buffer is short, else the bytes.
LONG give_data(const std::vector<BYTE>& data, BYTE* lpData, DWORD* lpcbData)
{
    // Without a size pointer nothing is reported and the call succeeds. For example, with 10 bytes
    // stored and *lpcbData 8, the size becomes 10, ERROR_MORE_DATA is returned and the buffer is
    // untouched.
    if (!lpcbData) return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(data.size());
    if (lpData) {
        if (*lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(lpData, data.data(), size);
    }
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// The sub key is split before taking the lock. The handle is resolved, then the file refreshed,
// and the target must exist now; a later delete makes the handle report ERROR_KEY_DELETED.
LONG open_key(HKEY hKey, const std::u16string& subKey, HKEY* phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Path parts;
    if (LONG rc = split_sub_key(subKey.c_str(), &parts)) return rc;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    r.refresh();
    // An empty sub key on a root returns the root handle itself, so no OpenKey is made and closing
    // it is a no-op.
    if (parts.empty() && location.predefined) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    Key* key = nullptr;
    if (LONG rc = key_for_read(r, location, &key)) return rc;
    if (!walk(key, parts, parts.size())) return ERROR_FILE_NOT_FOUND;
    location.path.insert(location.path.end(), parts.begin(), parts.end());
    *phkResult = new_handle(r, std::move(location));
    return ERROR_SUCCESS;
}

LONG create_key(HKEY hKey, const std::u16string& subKey, HKEY* phkResult, DWORD* lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    Path parts;
    if (LONG rc = split_sub_key(subKey.c_str(), &parts)) return rc;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    // Opening for all access asks for the right to change the key, even when it exists.
    if (write_denied(r, location, parts)) return ERROR_ACCESS_DENIED;
    // The file lock is taken before refresh, so the tree read is the one this change is saved
    // over.
    Registry::FileLock fileLock(r);
    r.refresh();
    // A root whose key is not stored yet (the classes root) is made on the way.
    const bool baseStored = walk(&r.root(location.root), location.path, location.path.size()) != nullptr;
    Key* key = nullptr;
    if (LONG rc = key_for_write(r, location, &key)) return rc;
    bool created = false;
    for (const std::u16string& name : parts) {
        bool made = false;
        key = key->make_child(name, &made);
        created = created || made;
    }
    // Nothing is saved when every key existed, except when a root's own path had to be made.
    if (created || !baseStored) {
        if (LONG rc = r.save()) return rc;
    }
    // Reflects only the sub key's names: a root path made on the way still reports
    // REG_OPENED_EXISTING_KEY.
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    if (parts.empty() && location.predefined) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    location.path.insert(location.path.end(), parts.begin(), parts.end());
    *phkResult = new_handle(r, std::move(location));
    return ERROR_SUCCESS;
}

// The stored value, copied out under the lock.
LONG read_value(HKEY hKey, const std::u16string& name, Value* out)
{
    // The value is copied while the lock is held, so callers format it without holding the lock.
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    r.refresh();
    Key* key = nullptr;
    if (LONG rc = key_for_read(r, location, &key)) return rc;
    const Value* value = key->value(name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    *out = *value;
    return ERROR_SUCCESS;
}

// An existing name has its type and data replaced in place, keeping its position; a new name is
// appended. The result of save is returned, and on failure the tree reverts.
LONG write_value(HKEY hKey, const std::u16string& name, DWORD type, std::vector<BYTE> data)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    if (write_denied(r, location)) return ERROR_ACCESS_DENIED;
    Registry::FileLock fileLock(r);
    r.refresh();
    Key* key = nullptr;
    if (LONG rc = key_for_write(r, location, &key)) return rc;
    Value* value = key->value(name);
    if (!value) {
        key->values.push_back(Value{name, type, {}});
        value = &key->values.back();
    }
    value->type = type;
    value->data = std::move(data);
    return r.save();
}

// A root with nothing stored resolves to the shared empty key, so the value is not found. Names
// are unique case-blind, so the first match is the only one.
LONG delete_value(HKEY hKey, const std::u16string& name)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    if (write_denied(r, location)) return ERROR_ACCESS_DENIED;
    Registry::FileLock fileLock(r);
    r.refresh();
    Key* key = nullptr;
    if (LONG rc = key_for_read(r, location, &key)) return rc;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (win::WideCompareNoCase(it->name, name) == 0) {
            key->values.erase(it);
            return r.save();
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// Removes the key named by the sub key (or, with none, the key of the handle itself).
LONG delete_key(HKEY hKey, LPCWSTR subKey, bool withContents)
{
    Path parts;
    if (LONG rc = split_sub_key(subKey, &parts)) return rc;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    // A root handle with no sub key would delete the root itself, which is refused.
    if (parts.empty() && location.predefined) return ERROR_ACCESS_DENIED;
    if (write_denied(r, location, parts)) return ERROR_ACCESS_DENIED;
    Registry::FileLock fileLock(r);
    r.refresh();
    Key* base = nullptr;
    // Checks that the handle's own key still exists before the target is looked up.
    if (LONG rc = key_for_read(r, location, &base)) return rc;
    Path full = location.path;
    full.insert(full.end(), parts.begin(), parts.end());
    if (full.empty()) return ERROR_ACCESS_DENIED;
    // For example, HKCR with "X" gives HKLM SOFTWARE\Classes\X, whose parent is SOFTWARE\Classes.
    Key* parent = walk(&r.root(location.root), full, full.size() - 1);
    Key* target = parent ? parent->child(full.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    // Without its contents, only a key that has no sub keys may go.
    if (!withContents && !target->children.empty()) return ERROR_ACCESS_DENIED;
    // Erasing the map entry frees the whole subtree. Handles open below it keep their paths and
    // later get ERROR_KEY_DELETED.
    parent->children.erase(win::detail::fold_case(full.back()));
    return r.save();
}

}  // namespace

// The options and access mask are ignored. Writes are refused only through deniedWrites.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult)
{
    return open_key(hKey, wide_name(lpSubKey), phkResult);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, HKEY* phkResult)
{
    // A null sub key is treated like an empty one.
    return open_key(hKey, lpSubKey ? win::AnsiToWide(lpSubKey) : std::u16string(), phkResult);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, const void*, HKEY* phkResult,
                     DWORD* lpdwDisposition)
{
    return create_key(hKey, wide_name(lpSubKey), phkResult, lpdwDisposition);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, const void*, HKEY* phkResult,
                     DWORD* lpdwDisposition)
{
    return create_key(hKey, lpSubKey ? win::AnsiToWide(lpSubKey) : std::u16string(), phkResult, lpdwDisposition);
}

// Closing a root handle succeeds and does nothing. Once a handle is erased from handles, no lookup
// can resolve it, so it is freed after the lock is dropped.
LONG RegCloseKey(HKEY hKey)
{
    if (is_predefined(hKey)) return ERROR_SUCCESS;
    Registry& r = registry();
    auto* open = reinterpret_cast<OpenKey*>(hKey);
    {
        std::lock_guard guard(r.lock);
        if (!hKey || r.handles.erase(open) == 0) return ERROR_INVALID_HANDLE;
    }
    delete open;
    return ERROR_SUCCESS;
}

// The reserved argument is ignored, and data without a size pointer is refused.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Value value;
    if (LONG rc = read_value(hKey, wide_name(lpValueName), &value)) return rc;
    if (lpType) *lpType = value.type;
    return give_data(value.data, lpData, lpcbData);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Value value;
    if (LONG rc = read_value(hKey, lpValueName ? win::AnsiToWide(lpValueName) : std::u16string(), &value)) return rc;
    if (lpType) *lpType = value.type;
    // String types are returned as ANSI text, so the size reported is the ANSI size rather than
    // the stored size.
    if (is_string_type(value.type)) {
        const std::string ansi = win::WideToAnsi(utf16le_text(value.data));
        value.data.assign(ansi.begin(), ansi.end());
    }
    return give_data(value.data, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // Null data with a non-zero size is refused; null with zero stores empty data.
    if (!lpData && cbData > 0) return ERROR_NOACCESS;
    std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
    return write_value(hKey, wide_name(lpValueName), dwType, std::move(data));
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if (!lpData && cbData > 0) return ERROR_NOACCESS;
    std::vector<BYTE> data(lpData, lpData + (lpData ? cbData : 0));
    // String data is read as ANSI bytes and stored as UTF-16LE, so W readers and the file see one
    // encoding.
    if (is_string_type(dwType))
        data = utf16le_bytes(win::AnsiToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
    return write_value(hKey, lpValueName ? win::AnsiToWide(lpValueName) : std::u16string(), dwType, std::move(data));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return delete_value(hKey, wide_name(lpValueName)); }

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return delete_value(hKey, lpValueName ? win::AnsiToWide(lpValueName) : std::u16string());
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    // A null sub key is refused here, while an empty one deletes the handle's own key when the
    // handle is not a root.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return delete_key(hKey, lpSubKey, false);
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    const std::u16string wide = win::AnsiToWide(lpSubKey);
    return delete_key(hKey, wide.c_str(), false);
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    // A non-empty sub key removes that key with everything below it.
    if (lpSubKey && *lpSubKey) return delete_key(hKey, lpSubKey, true);
    // Without a sub key, everything below the key goes and the key stays.
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    if (write_denied(r, location)) return ERROR_ACCESS_DENIED;
    Registry::FileLock fileLock(r);
    r.refresh();
    Key* key = walk(&r.root(location.root), location.path, location.path.size());
    // A root with nothing stored has nothing to clear, so the call succeeds.
    if (!key) return location.predefined ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    key->children.clear();
    key->values.clear();
    return r.save();
}

// Children are numbered in folded-name order. std::advance walks the map, so enumerating n
// children costs on the order of n squared steps. The class is always empty and the time zero.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    if (LONG rc = location_of(r, hKey, &location)) return rc;
    r.refresh();
    Key* key = nullptr;
    if (LONG rc = key_for_read(r, location, &key)) return rc;
    if (dwIndex >= key->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = key->children.begin();
    std::advance(it, dwIndex);
    const std::u16string& name = it->second->name;
    // The buffer must leave room for the terminator: a five-character name needs *lpcchName of at
    // least 6. On ERROR_MORE_DATA the count is left unchanged.
    if (name.size() >= *lpcchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// Values are numbered in stored order, which save and load keep, so the indices hold from one file
// read to the next.
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData)
{
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Value value;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        Location location;
        if (LONG rc = location_of(r, hKey, &location)) return rc;
        r.refresh();
        Key* key = nullptr;
        if (LONG rc = key_for_read(r, location, &key)) return rc;
        if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
        value = key->values[dwIndex];
    }
    // Same rule as for key names: room for the terminator is needed, and the count is left
    // unchanged when it is short.
    if (value.name.size() >= *lpcchValueName) return ERROR_MORE_DATA;
    std::memcpy(lpValueName, value.name.c_str(), (value.name.size() + 1) * sizeof(char16_t));
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    if (lpType) *lpType = value.type;
    return give_data(value.data, lpData, lpcbData);
}

// Adds a root and sub key to the denials held in memory by this process; nothing goes to the file.
// An unknown root or a leading '\' is ignored without an error. HKCR is recorded as HKLM
// SOFTWARE\Classes.
void DenyRegistryWrites(HKEY root, LPCWSTR subKey)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    Location location;
    Path parts;
    if (!predefined_location(root, &location) || split_sub_key(subKey, &parts) != ERROR_SUCCESS) return;
    location.path.insert(location.path.end(), parts.begin(), parts.end());
    r.deniedWrites.push_back(std::move(location));
}

// Drops every denial at once; there is no way to remove a single one.
void AllowRegistryWrites()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.deniedWrites.clear();
}
