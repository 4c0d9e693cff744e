// Runs the steps of the page's start-up: each is started in order, none waits for another, and each
// fails alone, so a failing step leaves the others and the page as they would be without it. A
// failure is handed to onFailure as it happens; the answer, once every step has settled, names the
// steps that failed.
export async function runStartupSteps(steps, onFailure) {
  const outcomes = steps.map(({ name, run }) => {
    const failed = (failure) => {
      onFailure(name, failure);
      return name;
    };
    try {
      return Promise.resolve(run()).then(() => null, failed);
    } catch (failure) {
      return Promise.resolve(failed(failure));
    }
  });
  return (await Promise.all(outcomes)).filter((name) => name !== null);
}
