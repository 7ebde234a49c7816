package stereo;

import java.lang.ref.Cleaner;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The native object behind one {@link StereoCamera}, {@link StereoMatcher} or
 * {@link BlobFinder}: its handle, the lock every call on it takes, and its
 * release, run once, by {@code close()} or, for an owner dropped without
 * it, by the one {@link Cleaner} thread the three share.
 *
 * <p>The collector neither sees nor counts native memory, so the handles
 * count it here: when the native bytes of unclosed handles have grown
 * {@link #COLLECT_EVERY_BYTES} past what was left after the last such
 * collection, a new handle asks the collector to find the dropped owners and
 * waits (up to a second) while the cleaner releases them, as the JDK does
 * for direct buffers.
 */
final class NativeHandle {
    /**
     * What closes a handle. A static method, never a lambda that captures
     * the owner: the cleaner holds it, and would keep the owner reachable.
     */
    @FunctionalInterface
    interface Release {
        void release(long handle);
    }

    private static final Cleaner CLEANER = Cleaner.create();

    /** Native bytes of the handles not released yet. */
    private static final AtomicLong UNCLOSED_BYTES = new AtomicLong();
    /**
     * How far the native bytes of unclosed handles may grow past what was
     * left after the last collection before a new handle asks the collector
     * to find dropped ones.
     */
    static final long COLLECT_EVERY_BYTES = 256L << 20;
    private static final Object COLLECTING = new Object();
    /** Unclosed bytes above which a new handle asks for a collection. */
    private static volatile long collectAbove = COLLECT_EVERY_BYTES;

    /** Guarded by this handle's lock: calls and the release take it. 0 once released. */
    private long handle;
    private final long bytes;
    private final Release release;
    private final Cleaner.Cleanable cleanable;

    /**
     * Takes charge of a native object just made for {@code owner}, counts
     * its bytes, and asks for a collection when unclosed handles have grown
     * too far.
     *
     * @param owner the API object whose {@code close()} or unreachability
     *     releases the handle
     * @param handle the native object, not 0
     * @param bytes its native memory, counted until it is released
     * @param release closes it, on whatever thread releases it
     */
    NativeHandle(Object owner, long handle, long bytes, Release release) {
        this.handle = handle;
        this.bytes = bytes;
        this.release = release;
        UNCLOSED_BYTES.addAndGet(bytes);
        // The action refers to this handle, never to the owner.
        this.cleanable = CLEANER.register(owner, this::releaseOnce);
        if (UNCLOSED_BYTES.get() > collectAbove) {
            collectDropped();
        }
    }

    /**
     * The native object, for a call made while holding this handle's lock.
     *
     * @return the handle, or 0 once released
     */
    long get() {
        assert Thread.holdsLock(this);
        return handle;
    }

    /**
     * Releases the native object, after a call in progress on another thread
     * has returned; releasing a released handle does nothing. What the
     * release throws reaches the caller, the bytes are given back all the
     * same.
     */
    void close() {
        cleanable.clean();
    }

    /** The cleaning action, run once by {@link #close} or the cleaner. */
    private synchronized void releaseOnce() {
        long open = handle;
        if (open == 0) {
            return;
        }
        handle = 0;
        try {
            release.release(open);
        } finally {
            UNCLOSED_BYTES.addAndGet(-bytes);
        }
    }

    /**
     * Has the collector find owners dropped without {@code close()} and waits
     * while the cleaner releases them. When what is left is in use, the next
     * collection waits until another {@link #COLLECT_EVERY_BYTES} have been
     * opened.
     */
    private static void collectDropped() {
        synchronized (COLLECTING) {
            if (UNCLOSED_BYTES.get() <= collectAbove) {
                return;  // another thread just did
            }
            System.gc();
            // The cleaner releases what the collection found on its own
            // thread: wait while it makes progress, a second at most.
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(1);
            long before = UNCLOSED_BYTES.get();
            int idle = 0;
            while (idle < 10 && System.nanoTime() - deadline < 0) {
                try {
                    Thread.sleep(5);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    break;
                }
                long now = UNCLOSED_BYTES.get();
                idle = now < before ? 0 : idle + 1;
                before = now;
            }
            collectAbove = UNCLOSED_BYTES.get() + COLLECT_EVERY_BYTES;
        }
    }

    /** Native bytes of the handles not released yet. For tests. */
    static long unclosedBytes() {
        return UNCLOSED_BYTES.get();
    }
}
