package stereo;

/**
 * A range of colours on this library's HSV planes ({@link brimlet#cppGrabImage}
 * and {@link StereoCamera#grabInto} in any mode but 1): hue 0 to 360,
 * saturation 0 or 1, value 0 to 255. A pixel is inside when its hue, its
 * saturation and its value all are:
 * <ul>
 * <li>hue: every bound is inclusive. When {@code hueFrom <= hueTo} the hues
 * {@code hueFrom} to {@code hueTo} ({@code hueFrom == hueTo} is that one
 * hue). When {@code hueFrom > hueTo} the range wraps through 360/0: every hue
 * {@code >= hueFrom} and every hue {@code <= hueTo} (red: 340 to 20). Hues are
 * compared as numbers, so 360 and 0 are two different hues; a range that
 * wraps takes both.</li>
 * <li>saturation: 0 or 1 requires that value; -1 takes any.</li>
 * <li>value: {@code valueFrom} to {@code valueTo}, inclusive.</li>
 * </ul>
 * A plane element outside the ranges the library writes (a hue of 400, say)
 * is compared by the same rules. Immutable and safe to share between threads.
 */
public final class HsvRange {
    private final int hueFrom;
    private final int hueTo;
    private final int saturation;
    private final int valueFrom;
    private final int valueTo;

    /**
     * A range of colours.
     *
     * @param hueFrom the first hue, 0 to 360
     * @param hueTo the last hue, 0 to 360; below {@code hueFrom}, the range
     *     wraps through 360/0
     * @param saturation 0 or 1 to require it, -1 for either
     * @param valueFrom the lowest value
     * @param valueTo the highest value, at least {@code valueFrom}
     * @throws IllegalArgumentException when a hue is outside 0 to 360, the
     *     saturation is not -1, 0 or 1, or {@code valueFrom > valueTo}
     */
    public HsvRange(int hueFrom, int hueTo, int saturation, int valueFrom, int valueTo) {
        if (hueFrom < 0 || hueFrom > 360 || hueTo < 0 || hueTo > 360) {
            throw new IllegalArgumentException(
                    "HsvRange: hues must be 0 to 360, not " + hueFrom + " to " + hueTo);
        }
        if (saturation < -1 || saturation > 1) {
            throw new IllegalArgumentException(
                    "HsvRange: the saturation must be 0, 1 or -1 (either), not " + saturation);
        }
        if (valueFrom > valueTo) {
            throw new IllegalArgumentException(
                    "HsvRange: valueFrom " + valueFrom + " is above valueTo " + valueTo);
        }
        this.hueFrom = hueFrom;
        this.hueTo = hueTo;
        this.saturation = saturation;
        this.valueFrom = valueFrom;
        this.valueTo = valueTo;
    }

    /** @return the first hue */
    public int hueFrom() {
        return hueFrom;
    }

    /** @return the last hue; below {@link #hueFrom()} when the range wraps */
    public int hueTo() {
        return hueTo;
    }

    /** @return 0 or 1, or -1 for either */
    public int saturation() {
        return saturation;
    }

    /** @return the lowest value */
    public int valueFrom() {
        return valueFrom;
    }

    /** @return the highest value */
    public int valueTo() {
        return valueTo;
    }

    /**
     * Whether one pixel is inside, by the rules above.
     *
     * @param hue the pixel's hue
     * @param saturation the pixel's saturation
     * @param value the pixel's value
     * @return true when the pixel is inside the range
     */
    public boolean contains(int hue, int saturation, int value) {
        boolean hueIn = hueFrom <= hueTo ? hue >= hueFrom && hue <= hueTo : hue >= hueFrom || hue <= hueTo;
        return hueIn && (this.saturation == -1 || saturation == this.saturation) && value >= valueFrom
                && value <= valueTo;
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof HsvRange)) {
            return false;
        }
        HsvRange that = (HsvRange) other;
        return hueFrom == that.hueFrom && hueTo == that.hueTo && saturation == that.saturation
                && valueFrom == that.valueFrom && valueTo == that.valueTo;
    }

    @Override
    public int hashCode() {
        return (((hueFrom * 31 + hueTo) * 31 + saturation) * 31 + valueFrom) * 31 + valueTo;
    }

    @Override
    public String toString() {
        return "HsvRange[hue " + hueFrom + " to " + hueTo + ", saturation " + saturation + ", value " + valueFrom
                + " to " + valueTo + "]";
    }
}
