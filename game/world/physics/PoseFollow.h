#pragma once
// The posture stage's last pass: each of the four pose targets is clamped to -1..1 and its pose value
// moves toward it by at most one step. The values change a little every step and cross the bounds
// often, so the plain loop's sixteen branches were mispredicted again and again; here the four
// values are SSE lanes and each result is picked by compare masks. Every lane's arithmetic is the
// scalar one (target - step, target + step, value + step, value - step), so the results are the plain
// loop's bit for bit, NaN included:
//     targets[i] = targets[i] < -1 ? -1 : (targets[i] > 1 ? 1 : targets[i]);
//     values[i] = values[i] < targets[i] - step ? values[i] + step
//               : values[i] > targets[i] + step ? values[i] - step : targets[i];
#include <xmmintrin.h>

namespace kes {

// The targets before the clamp come in lanes (the clamped ones are stored to targets): the posture
// stage has just worked out three of them, and reading four floats at once straight after storing
// them one by one would stall the processor, whose load cannot take its value from several stores
// still on their way to the cache.
inline void FollowPoseTargets(__m128 raw, float targets[4], float values[4], float step) {
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), by = _mm_set1_ps(step);
    // v > 1 ? 1 : v is minps(1, v) (its second operand for NaN); with the bounds in order, v < -1 ? -1 :
    // that is maxps(-1, it).
    const __m128 goal = _mm_max_ps(minusOne, _mm_min_ps(one, raw));
    _mm_storeu_ps(targets, goal);
    const __m128 value = _mm_loadu_ps(values);
    const __m128 below = _mm_cmplt_ps(value, _mm_sub_ps(goal, by));
    const __m128 above = _mm_cmpgt_ps(value, _mm_add_ps(goal, by));
    const __m128 down = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(value, by)), _mm_andnot_ps(above, goal));
    _mm_storeu_ps(values, _mm_or_ps(_mm_and_ps(below, _mm_add_ps(value, by)), _mm_andnot_ps(below, down)));
}

inline void FollowPoseTargets(float targets[4], float values[4], float step) {
    FollowPoseTargets(_mm_loadu_ps(targets), targets, values, step);
}

}  // namespace kes
