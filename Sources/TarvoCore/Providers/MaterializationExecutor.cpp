#include "Providers/MaterializationExecutor.hpp"

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/Files.hpp"
#include "Providers/ManagedArtifact.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;
using Kind = RootDirectory::Kind;
using Sight = RootDirectory::Sight;
using CreateDirectory = PlannedFileOperation::CreateDirectory;
using WriteFile = PlannedFileOperation::WriteFile;
using Symlink = PlannedFileOperation::Symlink;

std::string outsideNote(const Path& path) {
    return "Refused to write outside the project: " + path.native();
}

std::string linkOnTheWayNote(const Path& path) {
    return "Refused to follow a link on the way to: " + path.native();
}

std::string userFileNote(const Path& path) {
    return "Refused to replace a non-managed file at " + path.native();
}

std::string changedNote(const Path& path) {
    return "Changed since the plan was made; left untouched, running again takes it up: " + path.native();
}

std::string reasonNote(const char* attempt, const Path& path, int code) {
    return "Could not " + std::string(attempt) + ' ' + path.native() + ": " +
           std::generic_category().message(code);
}

std::string failureNote(const char* attempt, const Path& path, int code) {
    switch (code) {
        case EXDEV:
            return outsideNote(path);
        case ELOOP:
            return linkOnTheWayNote(path);
        case ESTALE:
            return changedNote(path);
        default:
            return reasonNote(attempt, path, code);
    }
}

/// Whether a link failed for what stands at its path, and not because links cannot be made there.
bool isAboutThePlace(int code) {
    return code == ELOOP || code == ESTALE || code == EXDEV || code == ENOENT || code == ENOTDIR ||
           code == EISDIR;
}

/// What stands where a file or a link is to be put.
struct SeenFile {
    Sight sight;
    /// Of a regular file that can be opened.
    std::optional<RootDirectory::File> file{};
};

Result<SeenFile, FileError> find(const RootDirectory& root, const Path& name) {
    auto file = root.openFile(name);
    if (file) {
        const auto sight = file->sight();
        return SeenFile{sight, *std::move(file)};
    }
    if (file.error().code == ENOENT || file.error().code == ENOTDIR) return SeenFile{};
    return root.look(name).map([](const Sight& sight) { return SeenFile{sight}; });
}

std::optional<std::string> bytesOf(const SeenFile& found) {
    if (!found.file) return std::nullopt;
    auto bytes = found.file->read(LiveFennimarkFileSystem::maxFileBytes);
    if (!bytes) return std::nullopt;
    return *std::move(bytes);
}

using TextBehind = Result<std::optional<std::string>, FileError>;

/// The text that a link leads to, or nothing if it leads nowhere; fails when there is something else at its
/// end, or outside the root.
TextBehind textBehind(const RootDirectory& root, const Path& link) {
    const auto file = root.openFileWithin(link);
    auto bytes = file ? file->read(LiveFennimarkFileSystem::maxFileBytes) : failure(file.error());
    if (bytes) {
        if (auto text = validUTF8(*std::move(bytes))) return text;
        return failure(FileError{"read", link.native(), EILSEQ});
    }
    const int code = bytes.error().code;
    if (code == ENOENT || code == ENOTDIR || code == ELOOP) return std::nullopt;
    return failure(std::move(bytes).error());
}

enum class Mode { carryOut, onlyLook };

/// Carries out the operations of one plan, or finds out what would come of them.
class Application {
  public:
    Application(const RootDirectory& root, Mode mode, const FileSnapshot* justSeen)
        : root_(root), mode_(mode), justSeen_(justSeen) {}

    [[nodiscard]] MaterializationExecutor::Outcome run(const MaterializationPlan& plan) && {
        outcome_.provider = plan.provider;
        outcome_.notes = plan.notes;
        for (const auto& operation : plan.operations)
            std::visit([this](const auto& step) { start(step); }, operation.step);
        return std::move(outcome_);
    }

  private:
    template <class Step>
    void start(const Step& step) {
        if (const auto name = root_.relative(step.path))
            carryOut(step, *name);
        else
            fail(step.path, outsideNote(step.path));
    }

    void carryOut(const CreateDirectory& step, const Path& name);
    /// What `createDirectories` would give.
    [[nodiscard]] Result<bool, FileError> wouldCreate(const Path& name) const;
    void carryOut(const WriteFile& step, const Path& name);
    void carryOut(const Symlink& step, const Path& name);

    /// Why what stands there may not be replaced by the new contents; `text` is a regular file's.
    [[nodiscard]] std::optional<std::string> objection(const WriteFile& step, const Path& name,
                                                       const Sight& sight,
                                                       const std::optional<std::string>& text) const;
    void copyInstead(const Symlink& step, const Path& name, const Sight& sight,
                     const std::optional<std::string>& text);

    /// Tries once more with the parent made, should that be what is missing.
    template <class Attempt>
    [[nodiscard]] Result<void, FileError> withParent(const Path& name, Attempt attempt) const {
        auto result = attempt();
        if (result || result.error().code != ENOENT) return result;
        const auto made = root_.createDirectories(name.parent_path());
        if (!made) return failure(made.error());
        return attempt();
    }
    /// Whether the disk lets us write there, as far as one can tell without writing; else it is a failure.
    bool isForeseen(const char* attempt, const Path& path, const Path& name) {
        const auto checked = root_.checkWritable(name);
        if (!checked) fail(path, failureNote(attempt, path, checked.error().code));
        return checked.has_value();
    }
    /// True when it was written.
    bool write(const Path& path, const Path& name, std::string_view contents, const Sight& found,
               const std::optional<Sight>& onlyIf);

    void apply(const Path& path) { outcome_.applied.push_back(path.native()); }
    void skip(const Path& path) { outcome_.skipped.push_back(path.native()); }
    void fail(const Path& path, std::string note) {
        outcome_.failed.push_back(path.native());
        outcome_.notes.push_back(std::move(note));
    }

    const RootDirectory& root_;
    Mode mode_;
    const FileSnapshot* justSeen_;
    MaterializationExecutor::Outcome outcome_;
};

void Application::carryOut(const CreateDirectory& step, const Path& name) {
    const auto made = mode_ == Mode::onlyLook ? wouldCreate(name) : root_.createDirectories(name);
    if (made) return *made ? apply(step.path) : skip(step.path);
    const int code = made.error().code;
    // Nothing is written here, so one that is reached by a link serves as well.
    if (code == ELOOP && root_.directoryExistsWithin(name)) return skip(step.path);
    fail(step.path, failureNote("create", step.path, code));
}

Result<bool, FileError> Application::wouldCreate(const Path& name) const {
    const auto kind = root_.kind(name);
    if (!kind) return failure(kind.error());
    switch (*kind) {
        case Kind::directory:
            return false;
        case Kind::missing:
            return root_.checkWritable(name).map([] { return true; });
        case Kind::link:
            return failure(FileError{"create", name.native(), ELOOP});
        default:
            return failure(FileError{"create", name.native(), ENOTDIR});
    }
}

void Application::carryOut(const WriteFile& step, const Path& name) {
    if (justSeen_ != nullptr && !justSeen_->isSymlink(step.path) &&
        justSeen_->readFile(step.path) == step.contents)
        return skip(step.path);
    const auto found = find(root_, name);
    if (!found) return fail(step.path, failureNote("write", step.path, found.error().code));
    const bool mayBeEqual = found->sight.size == step.contents.size();
    const bool isConditional = !std::holds_alternative<WriteCondition::Always>(step.condition.must);
    auto bytes = mayBeEqual || isConditional ? bytesOf(*found) : std::nullopt;
    if (bytes == step.contents) return skip(step.path);

    const auto text = bytes ? validUTF8(*std::move(bytes)) : std::nullopt;
    if (auto note = objection(step, name, found->sight, text)) return fail(step.path, *std::move(note));
    const auto onlyIf = isConditional ? std::optional(found->sight) : std::nullopt;
    if (write(step.path, name, step.contents, found->sight, onlyIf)) apply(step.path);
}

std::optional<std::string> Application::objection(const WriteFile& step, const Path& name, const Sight& sight,
                                                  const std::optional<std::string>& text) const {
    using Note = std::optional<std::string>;
    if (sight.kind == Kind::directory) return reasonNote("write", step.path, EISDIR);
    if (sight.kind == Kind::other) return userFileNote(step.path);
    const bool isFile = sight.kind == Kind::file;
    return std::visit(overloaded{[](const WriteCondition::Always&) -> Note { return std::nullopt; },
                                 [&](const WriteCondition::NoUserFile&) -> Note {
                                     if (!isFile || ManagedArtifact::isManaged(text)) return std::nullopt;
                                     return userFileNote(step.path);
                                 },
                                 [&](const WriteCondition::SameText& same) -> Note {
                                     if (isFile && !text) return userFileNote(step.path);
                                     const auto now = sight.kind == Kind::link ? textBehind(root_, name)
                                                                               : TextBehind(text);
                                     if (!now) return userFileNote(step.path);
                                     if (*now != same.text) return changedNote(step.path);
                                     return std::nullopt;
                                 }},
                      step.condition.must);
}

bool Application::write(const Path& path, const Path& name, std::string_view contents, const Sight& found,
                        const std::optional<Sight>& onlyIf) {
    if (mode_ == Mode::onlyLook) {
        if (!isForeseen("write", path, name)) return false;
        if (found.kind == Kind::link)
            outcome_.notes.push_back("Would replace the link at " + path.native() +
                                     " by a file; what it leads to is untouched.");
        return true;
    }
    constexpr mode_t rights = 0644;
    const auto written = withParent(name, [&] { return root_.write(name, contents, rights, onlyIf); });
    if (!written) {
        const int code = written.error().code;
        // Whoever came in between may have wanted the same.
        const bool isInLine = code == ESTALE && root_.read(name, LiveFennimarkFileSystem::maxFileBytes) ==
                                                    std::string(contents);
        if (isInLine)
            skip(path);
        else
            fail(path, failureNote("write", path, code));
        return false;
    }
    if (found.kind == Kind::link)
        outcome_.notes.push_back("Replaced the link at " + path.native() +
                                 " by a file; what it led to is untouched.");
    return true;
}

void Application::carryOut(const Symlink& step, const Path& name) {
    const auto found = find(root_, name);
    if (!found) return fail(step.path, failureNote("link", step.path, found.error().code));
    const auto kind = found->sight.kind;
    if (kind == Kind::link) {
        const auto target = root_.readLink(name);
        if (target && target->native() == step.target.native()) return skip(step.path);
    }
    auto bytes = bytesOf(*found);
    const auto text = bytes ? validUTF8(*std::move(bytes)) : std::nullopt;
    const bool mayGo = kind == Kind::missing || kind == Kind::link || ManagedArtifact::isManaged(text);
    if (!mayGo) return fail(step.path, userFileNote(step.path));

    if (mode_ == Mode::onlyLook) {
        if (isForeseen("link", step.path, name)) apply(step.path);
        return;
    }
    const auto linked = withParent(name, [&] { return root_.link(name, step.target, found->sight); });
    if (linked) return apply(step.path);
    const int code = linked.error().code;
    if (isAboutThePlace(code)) return fail(step.path, failureNote("link", step.path, code));
    copyInstead(step, name, found->sight, text);
}

void Application::copyInstead(const Symlink& step, const Path& name, const Sight& sight,
                              const std::optional<std::string>& text) {
    auto contents = step.fallbackContents;
    if (!contents) {
        const auto source = step.path.parent_path() / step.target;
        auto bytes = tarvo::readFile(source, LiveFennimarkFileSystem::maxFileBytes);
        if (!bytes) return fail(step.path, reasonNote("read", source, bytes.error().code));
        contents = *std::move(bytes);
    }
    // As it was left the last time.
    if (text == contents) return skip(step.path);
    if (!write(step.path, name, *contents, sight, sight)) return;
    outcome_.notes.push_back((step.fallbackContents
                                  ? "Symlink unsupported here; wrote a managed copy instead: "
                                  : "Symlink unsupported here; copied source content: ") +
                             step.path.native());
    apply(step.path);
}

}  // namespace

MaterializationExecutor::Outcome MaterializationExecutor::apply(const MaterializationPlan& plan,
                                                                const FileSnapshot* justSeen) const {
    return Application(root_, Mode::carryOut, justSeen).run(plan);
}

MaterializationExecutor::Outcome MaterializationExecutor::preview(const MaterializationPlan& plan) const {
    return Application(root_, Mode::onlyLook, nullptr).run(plan);
}

}  // namespace tarvo
