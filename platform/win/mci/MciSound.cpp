#include "MciSound.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "MciSoundModule.h"

namespace win::mci {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_factoryLock;
SinkFactory g_factory;

SinkFactory CurrentFactory()
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    if (g_factory) return g_factory;
    return [] { return OpenServerSink(); };
}

// About 20 ms of samples go out at a time: a halt is seen between two pieces.
constexpr std::uint32_t kPiecesPerSecond = 50;

}  // namespace

SinkFactory SetSinkFactory(SinkFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    SinkFactory old = std::move(g_factory);
    g_factory = std::move(factory);
    return old;
}

// What the device's commands and its worker share. The worker holds it for as long as it
// runs, so a device that closes while its worker waits on the server leaves nothing
// dangling.
struct SoundFeed::Shared {
    std::mutex lock;
    std::condition_variable wake;
    SourceOpener open;
    // Bumped by every command: a run whose number is no longer current ends.
    std::uint64_t generation = 0;
    bool playing = false;
    std::uint64_t fromUs = 0;
    bool closed = false;
    bool started = false;
    // The run the worker took up last, and whether it waits for the next command.
    std::uint64_t begun = 0;
    bool resting = false;
    // The last run whose first samples the server took, and when; the last run of which
    // nothing will be taken.
    std::uint64_t tookRun = 0;
    Clock::time_point tookAt{};
    std::uint64_t lostRun = 0;

    // With the lock held: whether the worker has something to do. A play that was not
    // halted is played out even after its device has closed: it reached its end.
    bool HasWork() const { return closed || (playing && generation != begun); }
    bool NextRun() const { return playing && generation != begun; }

    bool Current(std::uint64_t run)
    {
        std::lock_guard<std::mutex> hold(lock);
        return playing && generation == run;
    }

    bool AtRest()
    {
        std::lock_guard<std::mutex> hold(lock);
        return resting && !HasWork();
    }

    void Took(std::uint64_t run)
    {
        std::lock_guard<std::mutex> hold(lock);
        tookRun = run;
        tookAt = Clock::now();
    }

    void Lost(std::uint64_t run)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (tookRun != run) lostRun = run;
    }

    // ---- the workers that run -------------------------------------------------------------
    // Kept so that they can be waited for: by the process's exit, and by tests before they
    // change the environment a worker reads as it connects. Never freed, since a worker that
    // outlives every wait (a server that holds it at the exit) still finds it.
    struct Worker {
        std::thread thread;
        std::shared_ptr<Shared> feed;
        bool ended = false;
    };
    struct Workers {
        std::mutex lock;
        std::condition_variable changed;
        std::list<Worker> live;

        // With the lock held: lets go of the workers that ended, whose threads have nothing
        // left to do but return.
        void Reap()
        {
            for (auto it = live.begin(); it != live.end();) {
                if (!it->ended) {
                    ++it;
                    continue;
                }
                it->thread.join();
                it = live.erase(it);
            }
        }

        // Wakes those who wait for the workers; the lock is taken so that none of them
        // misses the change between its look and its wait.
        void Changed()
        {
            { std::lock_guard<std::mutex> hold(lock); }
            changed.notify_all();
        }
    };
    static Workers& TheWorkers()
    {
        static Workers* const workers = new Workers;
        return *workers;
    }

    // Starts the feed's worker; false when no thread can be had.
    static bool StartWorker(std::shared_ptr<Shared> feed, SinkFactory factory)
    {
        Workers& workers = TheWorkers();
        std::lock_guard<std::mutex> hold(workers.lock);
        workers.Reap();
        const auto entry = workers.live.insert(workers.live.end(), Worker{{}, feed, false});
        try {
            entry->thread = std::thread([entry, feed = std::move(feed), factory = std::move(factory)]() mutable {
                Run(std::move(feed), std::move(factory));
                Workers& all = TheWorkers();
                {
                    std::lock_guard<std::mutex> ending(all.lock);
                    entry->ended = true;
                }
                all.changed.notify_all();
            });
        } catch (const std::system_error&) {
            workers.live.erase(entry);
            return false;
        }
        return true;
    }

    static void Run(std::shared_ptr<Shared> self, SinkFactory factory)
    {
        std::unique_ptr<SoundSink> sink;
        PcmFormat sinkFormat;
        std::vector<std::uint8_t> piece;
        for (;;) {
            std::uint64_t run = 0, from = 0;
            {
                std::unique_lock<std::mutex> hold(self->lock);
                if (!self->HasWork()) {
                    self->resting = true;
                    hold.unlock();
                    TheWorkers().Changed();
                    hold.lock();
                    self->wake.wait(hold, [&] { return self->HasWork(); });
                    self->resting = false;
                }
                if (!self->NextRun()) break;  // closed, with nothing more to play
                run = self->begun = self->generation;
                from = self->fromUs;
            }
            std::unique_ptr<PcmSource> source = self->open(from);
            if (!source) {
                self->Lost(run);
                continue;
            }
            const PcmFormat& format = source->Format();
            // The server is asked only when there is something to play, and again at a
            // later play when it did not answer.
            if (sink && !(sinkFormat == format)) sink.reset();
            if (!sink) {
                sink = factory ? factory() : nullptr;
                if (!sink || !sink->Open(format)) {
                    sink.reset();
                    self->Lost(run);
                    continue;
                }
                sinkFormat = format;
            }
            const std::size_t frame = format.FrameBytes();
            piece.resize(std::max<std::size_t>(1, format.rate / kPiecesPerSecond) * frame);
            bool halted = false, took = false;
            for (;;) {
                if (!self->Current(run)) {
                    halted = true;
                    break;
                }
                const std::size_t n = source->Read(piece);
                if (n == 0) break;
                if (!sink->Write(std::span<const std::uint8_t>(piece.data(), n))) {
                    sink.reset();  // the server went away
                    break;
                }
                // The device's clock starts from here.
                if (!took) self->Took(run);
                took = true;
            }
            if (!took) self->Lost(run);
            if (!sink) continue;
            if (halted)
                sink->Drop();
            else
                sink->Drain();
        }
        // The file's bytes go with the worker, though the feed itself stays on the list of
        // workers until the worker is reaped.
        SourceOpener done;
        std::lock_guard<std::mutex> hold(self->lock);
        done.swap(self->open);
    }
};

SoundFeed::SoundFeed(SourceOpener open) : shared_(std::make_shared<Shared>())
{
    shared_->open = std::move(open);
}

SoundFeed::~SoundFeed()
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->closed = true;
    }
    shared_->wake.notify_all();
}

std::uint64_t SoundFeed::Start(std::uint64_t fromUs)
{
    std::uint64_t run = 0;
    bool start = false;
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        run = ++shared_->generation;
        shared_->playing = true;
        shared_->fromUs = fromUs;
        start = !shared_->started;
        shared_->started = true;
    }
    if (start) {
        // The sound module comes with the first play, loaded on the thread that plays rather
        // than on the worker, which ends with its device: libraries it brings keep state of
        // the thread that loads them (a thread-specific slot made as they load), and that
        // state must live as long as the process.
        (void)module::Get();
        // The worker, and with it the server's connection, comes with the first play.
        if (!Shared::StartWorker(shared_, CurrentFactory())) {
            // No thread: the device keeps its time without sound.
            std::lock_guard<std::mutex> hold(shared_->lock);
            shared_->started = false;
            shared_->lostRun = run;
        }
        return run;
    }
    shared_->wake.notify_all();
    return run;
}

void SoundFeed::Halt()
{
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        ++shared_->generation;
        shared_->playing = false;
    }
    shared_->wake.notify_all();
}

SoundFeed::Onset SoundFeed::FirstTaken(std::uint64_t run) const
{
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->tookRun == run) return {Onset::Taken, shared_->tookAt};
    if (shared_->lostRun == run) return {Onset::None, {}};
    return {};
}

bool WaitForSoundWorkers(std::chrono::milliseconds limit)
{
    SoundFeed::Shared::Workers& workers = SoundFeed::Shared::TheWorkers();
    std::unique_lock<std::mutex> hold(workers.lock);
    return workers.changed.wait_until(hold, Clock::now() + limit, [&] {
        workers.Reap();
        return std::all_of(workers.live.begin(), workers.live.end(),
                           [](const SoundFeed::Shared::Worker& w) { return w.feed->AtRest(); });
    });
}

}  // namespace win::mci
