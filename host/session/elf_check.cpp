/*
 * Reads ELF files with plain positioned reads instead of mapping them, and answers two questions:
 * whether the file is whole and of this build's kind, and where the loaded library keeps the
 * address of an imported function. The first goes from the identification bytes to the header,
 * then to segments and sections, each step using only what the one before has bounded. The second
 * opens the file anew, finds the dynamic section through the program headers, and follows
 * relocation to symbol to name. Offsets and sizes come from the file itself, so they are tested
 * against its size before the read.
 */
#include "host/session/elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "host/base/host_error.h"

namespace skelmir::host {

namespace {

// What this build loads: its own class, byte order and processor.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
#elif defined(__i386__)
constexpr int kMachine = EM_386;
constexpr const char* kMachineName = "32-bit x86";
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
constexpr const char* kMachineName = "64-bit ARM";
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
constexpr const char* kMachineName = "ARM";
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
constexpr const char* kMachineName = "RISC-V";
#else
constexpr int kMachine = EM_NONE;  // not checked
constexpr const char* kMachineName = "this processor";
#endif
// Follows the pointer size of this build, which also selects the ElfW record types below, so a
// file of this class can be read straight into those structs.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);
using Dynamic = ElfW(Dyn);
using Symbol = ElfW(Sym);
using Relocation = ElfW(Rela);

// The relocations that put a function's address into a GOT entry, on the
// processors whose dynamic sections this host reads (both use RELA).
#if defined(__x86_64__)
constexpr bool kReadsRelocations = true;
constexpr std::uint64_t kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr std::uint64_t kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr bool kReadsRelocations = true;
constexpr std::uint64_t kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr std::uint64_t kGlobalData = R_AARCH64_GLOB_DAT;
#else
constexpr bool kReadsRelocations = false;
constexpr std::uint64_t kJumpSlot = 0;
constexpr std::uint64_t kGlobalData = 0;
#endif
// An r_info packs two numbers: in the 64-bit class the symbol's index is the upper 32 bits and the
// type the lower 32. So 0x500000007 is symbol 5 with type 7, the x86-64 jump slot.
constexpr std::uint64_t symbolOf(std::uint64_t info) {
    return kClass == ELFCLASS64 ? ELF64_R_SYM(info) : ELF32_R_SYM(info);
}
constexpr std::uint64_t typeOf(std::uint64_t info) {
    return kClass == ELFCLASS64 ? ELF64_R_TYPE(info) : ELF32_R_TYPE(info);
}

// Owns the descriptor and closes it on every way out, exceptions included. Pass it by reference: a
// copy would close the same descriptor a second time.
struct File {
    int fd;
    std::uint64_t size;
    ~File() { close(fd); }
};

// The caller owns the descriptor returned and puts it into a File at once.
int openForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw HostError("plug-in " + path + ": " + std::strerror(errno));
    return fd;
}

std::uint64_t sizeOf(int fd) {
    struct stat st {};
    fstat(fd, &st);
    return static_cast<std::uint64_t>(st.st_size);
}

// Reads `count` records of type T at `offset`; the caller has checked that
// they lie inside the file.
template <class T>
std::vector<T> readRecords(const File& file, std::uint64_t offset, std::uint64_t count, const std::string& path) {
    // Room for all the records is taken before the first byte is read, so the caller's check
    // against the file's size also bounds this allocation.
    std::vector<T> records(count);
    const std::size_t bytes = count * sizeof(T);
    std::size_t done = 0;
    // pread may return fewer bytes than asked for, so the loop goes on from where it stopped; a
    // signal's EINTR just repeats the call.
    while (done < bytes) {
        const ssize_t n = pread(file.fd, reinterpret_cast<char*>(records.data()) + done, bytes - done,
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file, reached early if it shrank after its size was
        // taken. errno is not set then, so EIO stands in for it in the message.
        if (n <= 0) throw HostError("plug-in " + path + ": cannot be read: " + std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    return records;
}

// Whether [offset, offset + length) lies inside the file, with no overflow.
bool inside(const File& file, std::uint64_t offset, std::uint64_t length) {
    // The first test keeps the subtraction from wrapping below zero. In a file of 100 bytes,
    // offset 90 with length 10 passes and length 11 does not; offset 100 passes only with length
    // 0.
    return offset <= file.size && length <= file.size - offset;
}

[[noreturn]] void damaged(const std::string& path, const std::string& what, std::uint64_t end, std::uint64_t size) {
    throw HostError("plug-in " + path + ": damaged or cut short: " + what + " should reach byte " +
                    std::to_string(end) + ", but the file holds " + std::to_string(size) + " bytes");
}

}  // namespace

namespace {

// The identification bytes and the header: an ELF shared library of this
// build's class, byte order and processor. Returns the header.
Header checkHeader(const File& file, const std::string& path) {
    unsigned char ident[EI_NIDENT] = {};
    // Reads at most what the file holds, so an empty or tiny file leaves zeros in `ident` and is
    // refused below as no shared library, not as a failed read.
    const auto start = readRecords<unsigned char>(file, 0, std::min<std::uint64_t>(file.size, EI_NIDENT), path);
    if (!start.empty()) std::memcpy(ident, start.data(), start.size());
    // Tested before the ELF magic, which would refuse a DLL too but with a message that doesn't
    // tell the user what they picked.
    if (ident[0] == 'M' && ident[1] == 'Z') {
        throw HostError("plug-in " + path + ": a Windows plug-in file (a DLL); this skelmir loads the Linux build's");
    }
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        throw HostError("plug-in " + path + ": not a plug-in file (not a shared library)");
    }
    // Class and byte order are settled from single bytes before the header is read as a struct,
    // since both decide how its fields are laid out.
    if (ident[EI_CLASS] != kClass) {
        throw HostError("plug-in " + path + ": built for " + (ident[EI_CLASS] == ELFCLASS32 ? "32" : "64") +
                        "-bit systems, and this skelmir is " + (kClass == ELFCLASS32 ? "32" : "64") + "-bit");
    }
    if (ident[EI_DATA] != kByteOrder) {
        throw HostError("plug-in " + path + ": built for a processor of the other byte order");
    }
    if (!inside(file, 0, sizeof(Header))) damaged(path, "its ELF header", sizeof(Header), file.size);
    const Header header = readRecords<Header>(file, 0, 1, path)[0];
    if (header.e_type != ET_DYN) {
        throw HostError(
            "plug-in " + path + ": not a plug-in file (an ELF " +
            (header.e_type == ET_EXEC ? std::string("program") : "file of type " + std::to_string(header.e_type)) +
            ", not a shared library)");
    }
    // e_machine can be compared only now that the byte order is known to match; with kMachine at
    // EM_NONE the test is skipped.
    if (kMachine != EM_NONE && header.e_machine != kMachine) {
        throw HostError("plug-in " + path + ": built for another processor (ELF machine " +
                        std::to_string(header.e_machine) + "), and this skelmir runs on " + kMachineName);
    }
    return header;
}

// The dynamic loader maps each segment from its headers: all must lie
// inside the file.
void checkSegments(const File& file, const Header& header, const std::string& path) {
    // The headers are read below as an array of ProgramHeader, so their stride in the file must be
    // exactly that struct's size.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader)) {
        throw HostError("plug-in " + path + ": damaged: it has no valid program headers");
    }
    // Widened before multiplying; e_phnum has 16 bits, so in the 64-bit class the product is at
    // most 65535 * 56 = 3669960 and cannot overflow.
    const std::uint64_t programBytes = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!inside(file, header.e_phoff, programBytes)) {
        damaged(path, "its program headers", header.e_phoff + programBytes, file.size);
    }
    const auto segments = readRecords<ProgramHeader>(file, header.e_phoff, header.e_phnum, path);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ProgramHeader& segment = segments[i];
        // The size in the file counts here, not p_memsz, which may be larger: the loader fills the
        // rest with zeros. The other fields of a PT_NULL entry have no meaning.
        if (segment.p_type != PT_NULL && !inside(file, segment.p_offset, segment.p_filesz)) {
            damaged(path, "its segment " + std::to_string(i), segment.p_offset + segment.p_filesz, file.size);
        }
    }
}

// Sections: not needed to load, but a library whose tail is gone is damaged
// all the same.
void checkSections(const File& file, const Header& header, const std::string& path) {
    // A library stripped of its section headers has offset 0 here and passes.
    if (header.e_shoff == 0) return;
    if (header.e_shentsize != sizeof(SectionHeader)) {
        throw HostError("plug-in " + path + ": damaged: its section headers have the wrong size");
    }
    std::uint64_t sectionCount = header.e_shnum;
    // One header is checked first because the count may have to be read from it.
    if (!inside(file, header.e_shoff, sizeof(SectionHeader))) {
        damaged(path, "its section headers", header.e_shoff + sizeof(SectionHeader), file.size);
    }
    // Past 0xff00 sections, the count is kept in the first header.
    if (sectionCount == 0) sectionCount = readRecords<SectionHeader>(file, header.e_shoff, 1, path)[0].sh_size;
    const std::uint64_t sectionBytes = sectionCount * sizeof(SectionHeader);
    // The count may come from a 64-bit sh_size, so the product can wrap: 2^58 headers of 64 bytes
    // give 0, which would pass as inside. Comparing the bare count with the file's size first
    // refuses that.
    if (sectionCount > file.size || !inside(file, header.e_shoff, sectionBytes)) {
        damaged(path, "its section headers", header.e_shoff + sectionBytes, file.size);
    }
    const auto sections = readRecords<SectionHeader>(file, header.e_shoff, sectionCount, path);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionHeader& section = sections[i];
        // A SHT_NOBITS section such as .bss states a size but takes no bytes in the file, so its
        // range may run past the end of a whole library.
        if (section.sh_type != SHT_NOBITS && section.sh_type != SHT_NULL &&
            !inside(file, section.sh_offset, section.sh_size)) {
            damaged(path, "its section " + std::to_string(i), section.sh_offset + section.sh_size, file.size);
        }
    }
}

}  // namespace

// The header must pass first, since the other two checks take their offsets and counts from it.
// Returning without an exception is the only sign of success.
void checkPluginFile(const std::string& path) {
    const int fd = openForReading(path);
    const File file{fd, sizeOf(fd)};
    const Header header = checkHeader(file, path);
    checkSegments(file, header, path);
    checkSections(file, header, path);
}

namespace {

// The parts of a dynamic section that name imports and their GOT entries,
// as addresses in the library (unrelocated).
struct DynamicTables {
    // The record sizes start at the expected values, so a dynamic section that leaves those
    // entries out passes checkTables, while one that states another size is refused.
    std::uint64_t symbols = 0, symbolSize = sizeof(Symbol);
    std::uint64_t strings = 0, stringsSize = 0;
    std::uint64_t relocations = 0, relocationsSize = 0, relocationSize = sizeof(Relocation);
    std::uint64_t pltRelocations = 0, pltRelocationsSize = 0, pltKind = DT_RELA;
};

// Copies the value of each listed tag into its field and ignores the other tags. The array ends at
// DT_NULL, whatever padding follows it; if a tag came twice, the later value would stay.
DynamicTables tablesOf(const std::vector<Dynamic>& entries) {
    using Field = std::uint64_t DynamicTables::*;
    constexpr std::pair<std::int64_t, Field> kFields[] = {
        {DT_SYMTAB, &DynamicTables::symbols},
        {DT_SYMENT, &DynamicTables::symbolSize},
        {DT_STRTAB, &DynamicTables::strings},
        {DT_STRSZ, &DynamicTables::stringsSize},
        {DT_RELA, &DynamicTables::relocations},
        {DT_RELASZ, &DynamicTables::relocationsSize},
        {DT_RELAENT, &DynamicTables::relocationSize},
        {DT_JMPREL, &DynamicTables::pltRelocations},
        {DT_PLTRELSZ, &DynamicTables::pltRelocationsSize},
        {DT_PLTREL, &DynamicTables::pltKind},
    };
    DynamicTables tables;
    for (const Dynamic& entry : entries) {
        if (entry.d_tag == DT_NULL) break;
        for (const auto& [tag, field] : kFields) {
            if (entry.d_tag == tag) tables.*field = entry.d_un.d_val;
        }
    }
    return tables;
}

}  // namespace

namespace {

// The plug-in file as the dynamic loader maps it: its segments, and where
// an address of the loaded library lies in the file.
class MappedImage {
public:
    // The file is opened first with size 0, because its size is asked of the open descriptor.
    // Should a check below throw, the members already built are destroyed and the descriptor is
    // closed.
    explicit MappedImage(const std::string& path) : path_(path), file_{openForReading(path), 0} {
        file_.size = sizeOf(file_.fd);
        if (!inside(file_, 0, sizeof(Header))) throw damagedPart("its ELF header");
        const Header header = readRecords<Header>(file_, 0, 1, path_)[0];
        if (!inside(file_, header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader))) {
            throw damagedPart("its program headers");
        }
        segments_ = readRecords<ProgramHeader>(file_, header.e_phoff, header.e_phnum, path_);
    }

    const std::vector<ProgramHeader>& segments() const { return segments_; }

    // Returns the error instead of throwing it, so that the `throw` stands at the caller and ends
    // the path there.
    HostError damagedPart(const std::string& what) const {
        return HostError("plug-in " + path_ + ": damaged: " + what + " lies outside the file");
    }

    // `count` records at `address` of the loaded library.
    template <class T>
    std::vector<T> read(std::uint64_t address, std::uint64_t count, const std::string& what) const {
        // The whole run of records must lie within one segment's bytes in the file, or fileOffset
        // throws naming `what`.
        return readRecords<T>(file_, fileOffset(address, count * sizeof(T), what), count, path_);
    }

    // The dynamic section's tables; all zero for a library with none.
    DynamicTables tables() const {
        for (const ProgramHeader& segment : segments_) {
            if (segment.p_type != PT_DYNAMIC) continue;
            if (!inside(file_, segment.p_offset, segment.p_filesz)) throw damagedPart("its dynamic section");
            return tablesOf(readRecords<Dynamic>(file_, segment.p_offset, segment.p_filesz / sizeof(Dynamic), path_));
        }
        return DynamicTables{};
    }

private:
    // Tables are given by address, but the file is read by offset, and the two differ by segment.
    // With p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x500, address 0x2100 is 0x100 into the
    // segment and so at offset 0x1100, with at most 0x400 bytes readable from there. An address in
    // the zero-filled part past p_filesz has no bytes in the file and is refused.
    std::uint64_t fileOffset(std::uint64_t address, std::uint64_t length, const std::string& what) const {
        for (const ProgramHeader& segment : segments_) {
            if (segment.p_type != PT_LOAD || address < segment.p_vaddr) continue;
            const std::uint64_t into = address - segment.p_vaddr;
            if (into <= segment.p_filesz && length <= segment.p_filesz - into &&
                inside(file_, segment.p_offset + into, length)) {
                return segment.p_offset + into;
            }
        }
        throw damagedPart(what);
    }

    std::string path_;
    File file_;
    std::vector<ProgramHeader> segments_;
};

// Must run before any symbol or relocation is read, since both are read as arrays of this build's
// structs. The kind of the jump slots matters only if there are some: REL records carry no addend
// and are shorter than RELA ones.
void checkTables(const DynamicTables& tables, const std::string& path) {
    if (tables.symbolSize != sizeof(Symbol) || tables.relocationSize != sizeof(Relocation)) {
        throw HostError("plug-in " + path + ": damaged: its dynamic section gives the wrong record sizes");
    }
    if (tables.pltRelocationsSize > 0 && tables.pltKind != DT_RELA) {
        throw HostError("plug-in " + path + ": its jump slots are not RELA relocations, as they are on " +
                        kMachineName);
    }
}

// Whether symbol `index` is the undefined symbol `name`.
bool importsName(const MappedImage& image, const DynamicTables& tables, const std::vector<char>& strings,
                 std::uint64_t index, const std::string& name) {
    // Read one at a time, because the dynamic section gives the symbol table's address but not its
    // length.
    const Symbol symbol =
        image.read<Symbol>(tables.symbols + index * sizeof(Symbol), 1, "symbol " + std::to_string(index))[0];
    const std::uint64_t start = symbol.st_name;
    // A symbol the library defines itself is no import. The last test leaves room for the closing
    // zero: with 10 bytes of strings and the name "time", start 5 is accepted, its zero at index
    // 9, and start 6 is not.
    if (symbol.st_shndx != SHN_UNDEF || start >= strings.size() || strings.size() - start <= name.size()) {
        return false;
    }
    // The zero after the name makes it a whole match; without it "time" would also match "timegm".
    return std::memcmp(strings.data() + start, name.data(), name.size()) == 0 && strings[start + name.size()] == '\0';
}

}  // namespace

// Goes through the relocations rather than the symbols, because it is the relocation that says
// which entry the loader fills. The result is still relative to the load address, which the caller
// adds.
ImportSlots findImportSlots(const std::string& path, const std::string& name) {
    if (!kReadsRelocations) {
        throw HostError("plug-in " + path + ": this skelmir cannot read the relocations of a plug-in for " +
                        kMachineName);
    }
    const MappedImage image(path);
    ImportSlots slots;
    for (const ProgramHeader& segment : image.segments()) {
        if (segment.p_type != PT_GNU_RELRO) continue;
        slots.relroStart = segment.p_vaddr;
        slots.relroEnd = segment.p_vaddr + segment.p_memsz;
    }
    const DynamicTables tables = image.tables();
    if (tables.symbols == 0) return slots;  // a library with no dynamic section imports nothing
    checkTables(tables, path);
    std::vector<char> strings;
    // With no string table `strings` stays empty, and importsName then matches nothing.
    if (tables.stringsSize > 0) strings = image.read<char>(tables.strings, tables.stringsSize, "its string table");
    // Both tables of relocations: the jump slots and the others.
    const std::pair<std::uint64_t, std::uint64_t> lists[] = {{tables.relocations, tables.relocationsSize},
                                                             {tables.pltRelocations, tables.pltRelocationsSize}};
    for (const auto& [address, bytes] : lists) {
        if (bytes == 0) continue;
        for (const Relocation& r : image.read<Relocation>(address, bytes / sizeof(Relocation), "its relocations")) {
            const std::uint64_t type = typeOf(r.r_info);
            // The type is tested first, which spares a read of the symbol for the other
            // relocations. A library can have both kinds of entry for one function, a jump slot
            // for calls and a GLOB_DAT entry for its address, so the search doesn't stop at the
            // first.
            if ((type == kJumpSlot || type == kGlobalData) && importsName(image, tables, strings, symbolOf(r.r_info), name)) {
                slots.offsets.push_back(r.r_offset);
            }
        }
    }
    return slots;
}

}  // namespace skelmir::host
