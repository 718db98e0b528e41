#include "TarvoHost/Host.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "MCP/Tools/MCPGitLayoutFileSystem.hpp"
#include "MCP/Tools/MCPWorktreeBindingProbe.hpp"
#include "TarvoHost/A2AEndpoint.hpp"
#include "TarvoHost/AgentLauncher.hpp"
#include "TarvoHost/AttachServer.hpp"
#include "TarvoHost/CanvasPreviews.hpp"
#include "TarvoHost/GovernorKeeper.hpp"
#include "TarvoHost/HostLock.hpp"
#include "TarvoHost/HostTools.hpp"
#include "TarvoHost/KeyWindow.hpp"
#include "TarvoHost/OperatorService.hpp"
#include "TarvoHost/ProviderShelf.hpp"
#include "TarvoHost/RPCEndpoint.hpp"
#include "TarvoHost/SessionCatalogue.hpp"
#include "Worktrees/ProcessGitRunner.hpp"

namespace tarvo {
namespace {

constexpr std::chrono::seconds reapInterval{1};
constexpr std::chrono::milliseconds stopGrace{1000};

std::optional<MCPWorktreeBinding> worktreeOf(const std::string& directory) {
    return MCPWorktreeBindingProbe::binding(directory, MCPGitLayoutFileSystem::live().contents);
}

}  // namespace

/// The rooms in the order in which they are built, each upon the ones before; they end in the reverse order.
struct Host::Rooms {
    explicit Rooms(Request asked)
        : request(std::move(asked)), paths{request.home}, approvals(clock, request.approvalTiming) {}
    ~Rooms();

    Result<void, std::string> open();
    Result<void, std::string> listen();
    [[nodiscard]] HostTools::Parts toolParts();
    /// What the host does for agents that come and go while it runs.
    [[nodiscard]] OperatorAgents::Host agentHost();
    void reapUntilStopped();

    const Request request;
    const HostPaths paths;
    SystemClock clock;
    HostNotices notices;
    HostTroubles troubles;
    std::uint16_t port = 0;
    std::optional<HostLock> lock;
    std::unique_ptr<ProcessLedger> ledger;
    std::unique_ptr<AuditLog> audit;
    std::unique_ptr<AgentDirectory> directory;
    std::unique_ptr<ProviderShelf> providers;
    std::unique_ptr<GovernorKeeper> governor;
    std::unique_ptr<PlanKeeper> plans;
    ApprovalDesk approvals;
    std::unique_ptr<CredentialIssuer> credentials;
    SessionProofs proofs;
    std::unique_ptr<BitPageStore> bits;
    std::unique_ptr<SessionPanes> panes;
    std::unique_ptr<BrowserWindows> browser;
    std::unique_ptr<CanvasShelf> canvases;
    std::unique_ptr<CanvasPreviews> previews;
    std::unique_ptr<WindowStore> window;
    std::unique_ptr<OpenPanes> openPanes;
    std::unique_ptr<PaneArranger> arranger;
    std::unique_ptr<KeyWindow> keyWindow;
    std::unique_ptr<SessionCatalogue> sessions;
    ProcessGitRunner git;
    std::unique_ptr<MeshDesk> mesh;
    std::unique_ptr<AgentLauncher> launcher;
    std::unique_ptr<ToolDesk> desk;
    std::unique_ptr<RPCEndpoint> endpoint;
    std::unique_ptr<A2AEndpoint> meshEndpoint;
    std::unique_ptr<LoopbackDoor> door;
    std::unique_ptr<OperatorWindows> windows;
    std::unique_ptr<OperatorService> operators;
    std::unique_ptr<HTTPServer> server;
    std::unique_ptr<WorkerPool> workers;
    // The person's own: however many calls of agents wait, whoever decides about them gets in.
    std::unique_ptr<HTTPServer> operatorServer;
    std::unique_ptr<WorkerPool> operatorWorkers;
    std::unique_ptr<AttachServer> attachments;
    std::mutex mutex;
    std::condition_variable stopping;
    bool isStopping = false;
    std::thread reaper;
};

Result<std::unique_ptr<Host>, std::string> Host::start(Request request) {
    auto rooms = std::make_unique<Rooms>(std::move(request));
    if (auto opened = rooms->open(); !opened) return failure(opened.error());
    if (auto listening = rooms->listen(); !listening) return failure(listening.error());
    return std::unique_ptr<Host>(new Host(std::move(rooms)));
}

Host::Host(std::unique_ptr<Rooms> rooms) : rooms_(std::move(rooms)) {}
Host::~Host() = default;

HostInterfaces Host::interfaces() const {
    return {*rooms_->launcher,  *rooms_->arranger, *rooms_->sessions,
            *rooms_->keyWindow, *rooms_->sessions, *rooms_->sessions};
}

std::uint16_t Host::port() const {
    return rooms_->port;
}

const HostNotices& Host::notices() const {
    return rooms_->notices;
}

Result<void, std::string> Host::Rooms::open() {
    if (auto made = createDirectories(paths.state(), 0700); !made) return failure(made.error().message());
    auto taken = HostLock::take(paths.lock());
    if (!taken) return failure(taken.error());
    lock = *std::move(taken);
    removeUnfinishedWrites(paths.state());
    // What a session's processes leave behind becomes ours to end, not the system's.
    if (request.ownsProcessTree) ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    ledger = std::make_unique<ProcessLedger>(paths.processes());
    const auto ended = ledger->endLeftovers(clock.now(), notices);
    if (!ended) return failure(ended.error());
    if (*ended > 0) {
        notices.push_back("Ended " + std::to_string(*ended) +
                          " process(es) that an earlier host left behind.");
    }
    const auto keep = [](auto& room, auto opened) -> Result<void, std::string> {
        if (!opened) return failure(opened.error());
        room = *std::move(opened);
        return {};
    };
    if (auto kept = keep(audit, AuditLog::open(paths.audit(), clock)); !kept) return kept;
    if (const auto unknown = audit->unknownOutcomes(); unknown > 0) {
        notices.push_back(
            std::to_string(unknown) +
            " call(s) were running when an earlier host died; their outcome is unknown (see tarvo audit).");
    }
    if (auto kept = keep(directory, AgentDirectory::open(paths, clock, notices)); !kept) return kept;
    if (auto kept = keep(providers, ProviderShelf::open(paths, clock, notices)); !kept) return kept;
    if (auto kept = keep(governor, GovernorKeeper::open(paths, clock, notices)); !kept) return kept;
    if (auto kept = keep(plans, PlanKeeper::open(paths, clock, troubles, notices)); !kept) return kept;
    if (auto kept = keep(bits, BitPageStore::open(paths.bits(), notices)); !kept) return kept;
    credentials = std::make_unique<CredentialIssuer>(directory->agents());
    panes = std::make_unique<SessionPanes>(paths, *directory, proofs, *ledger, *bits, troubles);
    if (auto made = createDirectories(paths.canvases(), 0700); !made) return failure(made.error().message());
    browser = std::make_unique<BrowserWindows>(paths.browserProfiles(), *directory, *ledger, troubles);
    canvases = std::make_unique<CanvasShelf>(paths.canvases(), *directory, clock, troubles);
    previews = std::make_unique<CanvasPreviews>(*canvases, *panes);
    if (auto kept = keep(window, WindowStore::open(paths, clock, troubles, notices)); !kept) return kept;
    openPanes = std::make_unique<OpenPanes>(*panes, *browser);
    arranger = std::make_unique<PaneArranger>(*openPanes, *window);
    keyWindow = std::make_unique<KeyWindow>(*openPanes, *window, *directory);
    windows = std::make_unique<OperatorWindows>(*window, *openPanes, *directory);
    sessions = std::make_unique<SessionCatalogue>(
        SessionCatalogue::Parts{*panes, *openPanes, *arranger, *directory, &worktreeOf});
    if (auto kept =
            keep(mesh, MeshDesk::open({paths, *directory, clock, troubles,
                                       [this](const UUID& agentID) { return panes->runsAs(agentID); }},
                                      notices, request.meshLimits));
        !kept)
        return kept;
    launcher = std::make_unique<AgentLauncher>(
        AgentLauncher::Parts{paths, *directory, *providers, *credentials, *panes, mesh.get()});
    for (auto& notice : canvases->unfinishedRestores()) notices.push_back(std::move(notice));
    const auto titleOf = [this](const std::string& id) -> std::optional<std::string> {
        if (const auto uuid = UUID::parse(id)) {
            if (auto title = panes->title(*uuid)) return title;
            if (auto title = browser->title(*uuid)) return title;
            if (auto agent = directory->agent(*uuid)) return agent->name;
        }
        return canvases->title(id);
    };
    desk =
        std::make_unique<ToolDesk>(ToolDesk::Parts{*directory, approvals, *plans, *audit, troubles, titleOf},
                                   HostTools::units(toolParts()));
    return {};
}

Result<void, std::string> Host::Rooms::listen() {
    workers = std::make_unique<WorkerPool>();
    server = std::make_unique<HTTPServer>(*workers, request.limits);
    endpoint =
        std::make_unique<RPCEndpoint>(RPCEndpoint::Parts{*directory, *credentials, proofs, *panes, *desk});
    meshEndpoint = std::make_unique<A2AEndpoint>(A2AEndpoint::Parts{
        *mesh, *desk,
        [this](const UUID& agentID, const HTTPRequest& asked) { return endpoint->caller(agentID, asked); },
        [this] { return "http://127.0.0.1:" + std::to_string(port); }});
    door = std::make_unique<LoopbackDoor>(std::vector{endpoint->room(), meshEndpoint->room()});
    auto listening = server->listenOnLoopback(request.port, door->service());
    if (!listening) return failure(listening.error());
    port = *listening;
    door->setPort(port);
    if (auto written = credentials->write(*directory, paths, port, notices); !written) return written;
    for (const auto& agent : directory->agents()) {
        const auto home = directory->home(agent);
        if (!home) continue;
        if (auto provided = mesh->provide(agent, *home); !provided)
            notices.push_back(agent.name + " gets no token for the mesh: " + provided.error());
    }
    operators = std::make_unique<OperatorService>(OperatorService::Parts{
        paths, port, clock.now(), notices, *directory, approvals, *plans, *governor, *desk, *panes, *browser,
        *canvases, *windows, troubles, clock, *providers, agentHost(), *mesh});
    operatorWorkers = std::make_unique<WorkerPool>();
    operatorServer = std::make_unique<HTTPServer>(*operatorWorkers, request.limits);
    if (auto open = operatorServer->listenOnSocket(paths.operatorSocket(), operators->service()); !open)
        return open;
    attachments = std::make_unique<AttachServer>(*panes);
    if (auto open = attachments->listen(paths.attachSocket()); !open) return open;
    server->start();
    operatorServer->start();
    if (request.ownsProcessTree) reaper = std::thread([this] { reapUntilStopped(); });
    return {};
}

HostTools::Parts Host::Rooms::toolParts() {
    const auto host = agentHost();
    return {
        .agents = {*directory, *providers, *governor, clock, host.hasRunningSession, host.issueCredentials},
        .plans = *plans,
        .sessionMaking = *panes,
        .browserMaking = *browser,
        .canvasMaking = *previews,
        .bitMaking = *panes,
        .canvases = *canvases,
        .launching = *launcher,
        .arranging = *arranger,
        .retitling = *sessions,
        .focusing = *keyWindow,
        .sessions = *sessions,
        .repositories = *sessions,
        .git = git,
        .mesh = *mesh};
}

OperatorAgents::Host Host::Rooms::agentHost() {
    return {.hasRunningSession = [this](const UUID& agentID) { return panes->runsAs(agentID); },
            .issueCredentials = [this](const AgentRosterRecord& agent) -> Result<void, std::string> {
                const auto home = directory->roster().home(agent);
                if (!home) return failure("its home " + std::string(description(home.error())));
                auto provided = credentials->provide(agent.id, *home);
                if (provided) provided = mesh->provide(agent, *home);
                if (!provided) troubles.add(agent.name + " has no credentials: " + provided.error());
                return provided;
            },
            .revokeCredentials =
                [this](const UUID& agentID) {
                    mesh->revoke(agentID);
                    return credentials->revoke(agentID);
                }};
}

void Host::Rooms::reapUntilStopped() {
    std::unique_lock guard(mutex);
    while (!stopping.wait_for(guard, reapInterval, [this] { return isStopping; })) {
        std::vector<pid_t> ours;
        for (const auto& started : ledger->running()) ours.push_back(static_cast<pid_t>(started.process.pid));
        reapAdopted(ours);
    }
}

Host::Rooms::~Rooms() {
    {
        const std::lock_guard guard(mutex);
        isStopping = true;
    }
    stopping.notify_all();
    if (reaper.joinable()) reaper.join();
    approvals.close();
    if (operatorServer) operatorServer->stop();
    if (server) server->stop();
    if (attachments) attachments->stop();
    operatorWorkers.reset();
    workers.reset();
    if (!lock) return;
    if (panes) panes->closeAll();
    if (browser) browser->closeAll();
    if (!request.ownsProcessTree) return;
    endProcesses([](const ProcessTable& table) { return table.descendants(::getpid()); }, stopGrace);
    reapAdopted({});
}

}  // namespace tarvo
